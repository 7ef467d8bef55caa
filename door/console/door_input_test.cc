#include "door/console/door_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "door/console/door_output.h"
#include "door/multitask/multitasker.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/session/door_time.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "platform/local/terminal_keyboard.h"
#include "tests/support/door_fixture.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::FakeSleeper;
using testing_support::ScreenText;

class DoorInputTest : public testing_support::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    MultitaskerKind = kMultitaskerHostOs;
    StartDoorAt(10, 0, 0);
  }
  void StartDoorAt(int hour, int minute, int second) {
    clock.Set(2026, 12, 22, hour, minute, second);
    Door().StartTime = {static_cast<std::int16_t>(hour), static_cast<std::int16_t>(minute),
                        static_cast<std::int16_t>(second)};
  }
  double SecondsWaited(std::uint64_t since_ms) { return (clock.MonotonicMs() - since_ms) / 1000.0; }
};

TEST_F(DoorInputTest, ReturnsTypedKeysInOrder) {
  keyboard.Type("ab");
  EXPECT_EQ(DoorReadKey(), 'a');
  EXPECT_EQ(DoorReadKey(), 'b');
}

TEST_F(DoorInputTest, UnansweredPromptEndsAfterThreeIdlePeriods) {
  std::uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  // Three periods of just over 60 seconds, then the 1000 ms pause.
  EXPECT_GT(SecondsWaited(start), 3 * 60.0);
  EXPECT_LT(SecondsWaited(start), 3 * 62.0 + 1.5);
  EXPECT_EQ(sleeper.paused_ms(), 1000u);
  EXPECT_EQ(ScreenText(22, 1, 32), "Keyboard input time has expired!");
}

// The waiting loop sleeps until it next has something to do (the end of an idle minute, the
// next minute on), not in short polls: about two sleeps a minute.
TEST_F(DoorInputTest, AnIdlePromptSleepsUntilTheNextCheck) {
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  EXPECT_LE(sleeper.waits(), 8) << "three idle minutes";
  EXPECT_EQ(sleeper.longest_wait_ms(), 60'000u) << "from the start to the first minute on";
}

TEST_F(DoorInputTest, TimeLimitEndsTheSession) {
  Door().MinutesAllowed = 2;
  std::uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  EXPECT_NEAR(SecondsWaited(start), 2 * 60.0 + 1.0, 1.0);
  EXPECT_EQ(ScreenText(22, 1, 29), "Sorry, your time has expired!");
  EXPECT_EQ(sleeper.paused_ms(), 1000u);
}

TEST_F(DoorInputTest, SysopKeysAdjustTimeAndAreNeverReturned) {
  keyboard.TypeExtended(platform::scan::kF7);
  keyboard.TypeExtended(platform::scan::kF7);
  keyboard.TypeExtended(platform::scan::kF6);
  keyboard.Type("x");
  EXPECT_EQ(DoorReadKey(), 'x');
  EXPECT_EQ(Door().MinutesAllowed, 65);
  EXPECT_EQ(ScreenText(25, 66, 79), "Time Left : 65");
}

TEST_F(DoorInputTest, TakingTimeBelowWhatWasUsedEndsAtTheNextCheck) {
  Door().MinutesAllowed = 3;
  keyboard.TypeExtended(platform::scan::kF6);
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  EXPECT_EQ(ScreenText(22, 1, 29), "Sorry, your time has expired!");
}

TEST_F(DoorInputTest, F9EndsAtOnceWithoutMessage) {
  keyboard.TypeExtended(platform::scan::kF9);
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  EXPECT_EQ(sleeper.paused_ms(), 0u);
  EXPECT_EQ(ScreenText(22).find_first_not_of(' '), std::string::npos);
}

TEST_F(DoorInputTest, HomeTogglesTheKeyHelp) {
  keyboard.TypeExtended(platform::scan::kHome);
  keyboard.Type("k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_TRUE(Door().StatusHelp);
  EXPECT_EQ(ScreenText(24, 2, 20), "[F6] Take 5 Minutes");
}

TEST_F(DoorInputTest, SysopKeyRestartsTheIdleCount) {
  // After two idle minutes the sysop presses F7; the caller then has three fresh periods.
  static bool pressed;
  pressed = false;  // set for each run: the test may run more than once in a process
  sleeper.on_wait = [](FakeSleeper& s) {
    if (!pressed && s.clock().MonotonicMs() > 125'000) {
      pressed = true;
      // the fake keyboard is reachable through the platform
      static_cast<testing_support::FakeKeyboard&>(platform::GetKeyboard()).TypeExtended(platform::scan::kF7);
    }
  };
  std::uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  EXPECT_GT(SecondsWaited(start), 125.0 + 3 * 60.0);
  EXPECT_EQ(Door().MinutesAllowed, 65);
  sleeper.on_wait = nullptr;
}

TEST_F(DoorInputTest, ElapsedTimeAllowsOneMidnight) {
  EXPECT_EQ(SecondsBetween(23 * 3600 + 59 * 60 + 30, 40), 70);
  EXPECT_EQ(SecondsBetween(100, 160), 60);
  StartDoorAt(23, 59, 30);
  clock.Set(2026, 12, 23, 0, 1, 0);
  EXPECT_EQ(DoorTimeOn(), 1);
}

// A remote caller on a line in memory, whose carrier the test drops while a key read waits.
class RemoteInputTest : public testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    MultitaskerKind = kMultitaskerHostOs;
    clock.Set(2026, 12, 22, 10, 0, 0);
    Door().StartTime = {10, 0, 0};
    OpenRemote();
    line = &wire;
  }
  void TearDown() override {
    line = nullptr;
    SerialTest::TearDown();
  }
  static inline testing_support::LoopbackWire* line = nullptr;
};

TEST_F(RemoteInputTest, HangUpDuringTheWaitEndsWithTheCarrierMessageAtOnce) {
  sleeper.on_wait = [](FakeSleeper& s) {
    if (s.clock().MonotonicMs() > 20'000) line->carrier = false;
  };
  std::uint64_t start = clock.MonotonicMs();
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  double waited = (clock.MonotonicMs() - start) / 1000.0;
  EXPECT_GT(waited, 20.0);
  EXPECT_LT(waited, 21.0) << "within a second of the hang-up";
  EXPECT_EQ(ScreenText(22, 1, 44), "Loss of Carrier Detected!  Returning to BBS!");
  EXPECT_EQ(sleeper.paused_ms(), 0u) << "no pause after the carrier message";
}

// A caller who typed ahead and then hung up: the key waits in the receive buffer, the carrier is
// gone. The read ends the session instead of handing the key to the game (where a P would start
// a turn).
TEST_F(RemoteInputTest, AKeyTypedBeforeAHangUpIsNotTaken) {
  wire.Feed("P");
  DeliverFed();
  ASSERT_TRUE(ComCharReady());
  line->carrier = false;
  EXPECT_EQ(RunUntilExit([] { DoorReadKey(); }), 0);
  EXPECT_EQ(ScreenText(22, 1, 44), "Loss of Carrier Detected!  Returning to BBS!");
}

struct LineCase {
  const char* name;
  std::string_view keys;
  std::string_view line;
  std::string_view echo;  // what the local screen shows on row 1 after the prompt
};

// The line is read after a prompt, so that an echo that reaches back past the line's start
// (a backspace on an empty line) would show in the prompt.
constexpr std::string_view kPrompt = "Name: ";

const LineCase kLines[] = {
    {"backspace removes the last character", "ab\bc\r", "ac", "ac"},
    {"enter alone gives an empty line", "\r", "", ""},
    {"backspace on an empty line echoes nothing", "\b\bx\r", "x", "x"},
    {"control characters are kept", "a\x01z\r", "a\x01z", "a\x01z"},
    {"DEL edits like backspace", "xy\x7f\x7f\x7f" "b\r", "b", "b"},
    {"DEL and backspace mixed", "abc\x7f\bd\r", "ad", "ad"},
};

TEST_F(DoorInputTest, ReadLineEditing) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.name);
    platform::LocalScreen().ClearWindow();
    platform::LocalScreen().GotoXY(1, 1);
    DoorWrite(kPrompt);
    keyboard.Type(c.keys);
    String line("previous");
    DoorReadLine(line);
    EXPECT_EQ(line.view(), c.line);
    EXPECT_EQ(ScreenText(1, 1, static_cast<int>(kPrompt.size() + c.echo.size()) + 1),
              std::string(kPrompt) + std::string(c.echo) + " ");
    EXPECT_EQ(platform::LocalScreen().CursorY(), 2);  // the line end was written
  }
}

TEST_F(DoorInputTest, ReadLineKeepsAt255ButEchoesEverything) {
  keyboard.Type(std::string(300, 'q') + "\r");
  String line;
  DoorReadLine(line);
  EXPECT_EQ(line.size(), 255u);
  // All 300 keys were echoed: three full rows of the 80-column window and 60 on the fourth.
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(ScreenText(row), std::string(80, 'q')) << "row " << row;
  EXPECT_EQ(ScreenText(4), std::string(60, 'q') + std::string(20, ' '));
}

// Ctrl-Space on the sysop's terminal followed by the letter of a sysop key's scan code (C F9,
// @ F6, A F7, D F10, G Home, space Alt-D): the letter reaches the game and nothing else happens.
TEST_F(DoorInputTest, CtrlSpaceNeverMakesTheNextKeyASysopKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  platform::TerminalKeyboard terminal(fds[0]);
  platform::InstallKeyboard(&terminal);
  const char kTyped[] = {0, 'C', 0, '@', 0, 'A', 0, 'D', 0, 'G', 0, ' '};
  ASSERT_EQ(write(fds[1], kTyped, sizeof kTyped), static_cast<ssize_t>(sizeof kTyped));
  std::string read;
  int code = RunUntilExit([&] {
    for (int i = 0; i < 6; ++i) read.push_back(static_cast<char>(DoorReadKey()));
  });
  platform::InstallKeyboard(&keyboard);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(code, -1) << "the door did not end";
  EXPECT_EQ(read, "C@ADG ");
  EXPECT_EQ(Door().MinutesAllowed, 60);
  EXPECT_FALSE(Door().StatusHelp);
}

}  // namespace
