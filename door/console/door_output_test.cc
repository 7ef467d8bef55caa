/*
 * Compares what each door write sends to the caller with what it leaves on the local screen. The
 * fixture opens the remote side first, and Sent() is expected to give the bytes sent since its
 * previous call, so a bare Sent() throws away output that a test does not care about. The later
 * tests switch off ANSI, the caller or the port and check which of the two sides falls silent.
 */
#include "door/console/door_output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/local/screen.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::ScreenAttribute;
using testing_support::ScreenText;

class DoorOutputTest : public testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    OpenRemote();
    // Drops anything that opening the remote side has sent, so that the first comparison of a test
    // sees its own bytes only.
    Sent();
  }
};

struct ColourCase {
  int foreground, background;
  const char* sent;
  int attribute;
};

TEST_F(DoorOutputTest, SetColorSendsAFullSequenceAndSetsTheLocalColour) {
  const ColourCase kColours[] = {
      {7, 0, "\x1b[0;37;40m", 0x07},
      {15, 0, "\x1b[0;1;37;40m", 0x0F},
      {14, 1, "\x1b[0;1;33;44m", 0x1E},
      {12, 8, "\x1b[0;5;1;31;40m", 0x8C},
      {0, 0, "\x1b[0;30;40m", 0x00},
      {2, 3, "\x1b[0;32;46m", 0x32},
      {11, 2, "\x1b[0;1;36;42m", 0x2B},
      {5, 6, "\x1b[0;35;43m", 0x65},
      {20, 20, "\x1b[0;31;45m", 0x54},  // only the low eight bits of background * 16 | foreground
  };
  for (const ColourCase& c : kColours) {
    // For 12 on 8 the attribute is 8 * 16 | 12 = 0x8C: bit 7 adds ";5", bit 3 adds ";1", and the
    // colours left are 4 (31) on 0 (40). For 20 on 20 it is 0x154, cut to 0x54.
    DoorSetColor(c.foreground, c.background);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(platform::LocalScreen().attribute(), c.attribute);
  }
}

TEST_F(DoorOutputTest, WriteLnEndsTheLineInGreyAndComesBackToTheColour) {
  DoorSetColor(14, 1);
  Sent();
  DoorWriteLn("Hi");
  EXPECT_EQ(Sent(), "Hi\x1b[0;37;40m\r\n\x1b[0;1;33;44m");
  EXPECT_EQ(platform::LocalScreen().attribute(), 0x1E);
  EXPECT_EQ(ScreenAttribute(1, 1), 0x1E);
}

TEST_F(DoorOutputTest, WriteLnKeepsAColourSetInsideItsText) {
  DoorWriteLn("\x1b[1;32mgreen");
  // The colour to come back to is read after the text has been interpreted, so it is the bright
  // green set by the text, spelt as a full sequence.
  EXPECT_EQ(Sent(), "\x1b[1;32mgreen\x1b[0;37;40m\r\n\x1b[0;1;32;40m");
}

TEST_F(DoorOutputTest, PositionsAndNumbersAreDecimalText) {
  DoorGotoXY(15, 20);
  DoorWriteInt(-5);
  DoorWriteLong(19200);
  DoorWriteLong(-2147483647 - 1);
  EXPECT_EQ(Sent(), "\x1b[20;15H-519200-2147483648");
  // Columns 15 to 31 hold 17 of the 18 characters written, so the final 8 is not compared.
  EXPECT_EQ(ScreenText(20, 15, 31), "-519200-214748364");
}

TEST_F(DoorOutputTest, ClearScreenSendsTheSequenceAndRedrawsTheStatusLine) {
  Door().UserName = "ANN";
  DoorWrite("\x1b[5;7Hx");
  DoorClearScreen();
  // The status line is drawn on the local screen alone, so its redraw adds nothing here.
  EXPECT_EQ(Sent(), "\x1b[5;7Hx\x1b[2J\x1b[H");
  EXPECT_EQ(platform::LocalScreen().CursorX(), 1);
  EXPECT_EQ(platform::LocalScreen().CursorY(), 1);
  EXPECT_EQ(ScreenText(24, 2, 4), "ANN");
}

TEST_F(DoorOutputTest, WithoutAnsiOnlyTextAndLineEndsGoOut) {
  Door().AnsiEnabled = false;
  platform::LocalScreen().set_attribute(0x07);
  DoorSetColor(14, 1);
  DoorGotoXY(10, 10);
  DoorWriteLn("plain");
  DoorClearScreen();
  // Only the sequences the door makes itself are held back without ANSI; those inside a text still
  // go out, and the local interpreter takes this one in without moving the cursor.
  DoorWrite("\x1b[1mraw");
  EXPECT_EQ(Sent(), "plain\r\n\x0c\x1b[1mraw");
  EXPECT_EQ(platform::LocalScreen().CursorX(), 4);
}

TEST_F(DoorOutputTest, LocalModeSendsNothing) {
  Door().BaudRate = 0;
  DoorSetColor(15, 0);
  DoorWriteLn("local");
  DoorClearScreen();
  EXPECT_EQ(Sent(), "");
}

TEST_F(DoorOutputTest, EveryByteReachesTheCallerUnchanged) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    // XON and XOFF, the flow control characters, are left out of the comparison.
    if (b != 0x11 && b != 0x13) all.push_back(static_cast<char>(b));
  }
  DoorWrite(all);
  EXPECT_EQ(Sent(), all);
}

TEST_F(DoorOutputTest, ClosedPortSendsNothingButShowsLocally) {
  ComClose();
  Sent();
  DoorWrite("only here");
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenText(1, 1, 9), "only here");
}

}  // namespace
