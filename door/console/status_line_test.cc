/*
 * Draws the status line onto the local screen from a fixed caller record and a fixed clock, then
 * reads cells back by row and column. Two tests compare the whole screen with a stored fixture;
 * the others check single fields or the screen state around the redraw. Door fields must be set
 * before DoorStatusLine runs, since the cells are read straight after it.
 */
#include "door/console/status_line.h"

#include <gtest/gtest.h>

#include <string_view>

#include "door/console/door_output.h"
#include "door/session/door_session.h"
#include "platform/local/screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::ScreenMatches;
using testing_support::ScreenText;

// The local screen's cells, for a whole-screen fixture.
std::string_view Video() {
  return {reinterpret_cast<const char*>(platform::LocalScreen().video_memory()), platform::Screen::kBytes};
}

class StatusLineTest : public testing_support::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Door().UserName = "JANE CALLER";
    Door().ProgramTitle = "Quizlord  2.00";
    Door().SecurityLevel = 20;
    Door().StartTime = {10, 0, 0};
    // Seven and a half minutes after StartTime; the time fields count 7 whole minutes.
    clock.Set(2026, 12, 22, 10, 7, 30);
  }
};

TEST_F(StatusLineTest, CallerDataLayout) {
  DoorStatusLine(true);
  EXPECT_TRUE(ScreenMatches(Video(), "door/console/testdata/status_line.screen"));
}

struct SpeedCase {
  std::int32_t baud;
  // First column of the text, from 1: "(2400)" fills 52-57 and "(LOCAL)" 52-58.
  int column;
  const char* text;
};

TEST_F(StatusLineTest, SpeedIsCentredOnColumn55) {
  for (SpeedCase c : {SpeedCase{2400, 52, "(2400)"}, SpeedCase{115200, 51, "(115200)"},
                      SpeedCase{0, 52, "(LOCAL)"}}) {
    Door().BaudRate = c.baud;
    DoorStatusLine(true);
    std::string text(c.text);
    // Reading one cell more on each side proves that the text starts and ends exactly there.
    EXPECT_EQ(ScreenText(25, c.column - 1, c.column + static_cast<int>(text.size())), " " + text + " ");
  }
}

TEST_F(StatusLineTest, NegativeTimeLeftKeepsItsSign) {
  Door().MinutesAllowed = 5;
  DoorStatusLine(true);
  // 5 minutes allowed less 7 used, right-aligned in three columns.
  EXPECT_EQ(ScreenText(25, 77, 79), " -2");
}

TEST_F(StatusLineTest, RedrawLeavesTheDoorWindowAsItWas) {
  platform::Screen& screen = platform::LocalScreen();
  screen.GotoXY(12, 7);
  screen.set_attribute(0x1E);
  DoorStatusLine(true);
  EXPECT_EQ(screen.CursorX(), 12);
  EXPECT_EQ(screen.CursorY(), 7);
  EXPECT_EQ(screen.attribute(), 0x1E);
  EXPECT_EQ(screen.WindowTop(), 1);
  EXPECT_EQ(screen.WindowBottom(), 23);
  EXPECT_TRUE(screen.cursor_visible());
}

TEST_F(StatusLineTest, RedrawWithoutClearingReplacesTheTimes) {
  Door().MinutesAllowed = 200;
  DoorStatusLine(true);
  EXPECT_EQ(ScreenText(25, 77, 79), "193");
  clock.Set(2026, 12, 22, 12, 0, 0);  // 120 minutes on
  DoorStatusLine(false);
  EXPECT_EQ(ScreenText(24, 77, 79), "120");
  // 200 - 120 = 80. Nothing was blanked first, so the leading space must overwrite the 1 of "193".
  EXPECT_EQ(ScreenText(25, 77, 79), " 80");
}

TEST_F(StatusLineTest, LongNameIsCutAtTheEdgeWithoutScrolling) {
  Door().UserName = std::string(200, 'N');
  DoorStatusLine(true);
  EXPECT_EQ(ScreenText(24, 1, 13), " " + std::string(12, 'N'));
  EXPECT_EQ(ScreenText(25, 1, 17), " Security Level: ") << "nothing of the name ran over into row 25";
  // The name would reach these columns too, yet the label stays whole.
  EXPECT_EQ(ScreenText(24, 66, 76), "Time On  : ");
}

TEST_F(StatusLineTest, KeyHelpLayout) {
  Door().StatusHelp = true;
  DoorStatusLine(true);
  EXPECT_TRUE(ScreenMatches(Video(), "door/console/testdata/status_line_help.screen"));
}

}  // namespace
