// The Instructions command: the box and its text against a fixture, the winner line of each kind
// of game, and the plain-text file without ANSI.
#include "game/play/instructions.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "game/session/game_state.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::TrimRight;
using testing_support::WriteHostFile;

class InstructionsTest : public PlayTest {};

TEST_F(InstructionsTest, TheBoxMatchesItsFixture) {
  Game().Options.GameEnd = "0";
  keyboard.Type(" ");
  ShowInstructions();
  ASSERT_EQ(keyboard.screens.size(), 1u);
  EXPECT_TRUE(testing_support::ScreenMatches(keyboard.screens[0].video, "game/play/testdata/instructions.screen"));
}

// One kind of game with the line expected on row 22; row22 starts at `column`, a leading blank
// included.
struct WinnerCase {
  const char* name;
  const char* game_end;
  int column;
  std::string row22;
  int blinking_from, blinking_to;  // columns of the blinking text
  int blinking_colour;
};

class WinnerLineTest : public InstructionsTest, public ::testing::WithParamInterface<WinnerCase> {};

TEST_P(WinnerLineTest, SaysHowTheGameIsWon) {
  const WinnerCase& c = GetParam();
  Game().Options.GameEnd = c.game_end;
  keyboard.Type(" ");
  ShowInstructions();
  const auto& screen = keyboard.screens.at(0);
  EXPECT_EQ(TrimRight(screen.Row(22)), std::string(static_cast<std::size_t>(c.column - 1), ' ') + c.row22);
  for (int x = c.blinking_from; x <= c.blinking_to; ++x) {
    EXPECT_EQ(screen.Background(x, 22), 8) << x;
    EXPECT_EQ(screen.Foreground(x, 22), c.blinking_colour) << x;
  }
}

// The words before the target take 30 cells from column 18, so 25000 blinks at columns 48-52. The
// monthly line blinks as a whole: 60 cells from column 10 end at 69.
INSTANTIATE_TEST_SUITE_P(
    Games, WinnerLineTest,
    ::testing::Values(
        WinnerCase{"Target", "25000", 18, "The winner is first to attain 25000 points!", 48, 52, 10},
        WinnerCase{"Monthly", "0", 10, " The winner is determined by the highest score of the month!", 10, 69, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstructionsTest, WithoutAnsiTheTextFileIsPagedAndNoWinnerLineFollows) {
  Door().AnsiEnabled = false;
  // With a target set, a winner line would be drawn if the branch without ANSI reached it.
  Game().Options.GameEnd = "25000";
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "line " + std::to_string(line) + "\r\n";
  WriteHostFile("instruct.asc", text);
  keyboard.Type("\r ");  // the pager's prompt after 24 lines, then the key of the instructions
  ShowInstructions();
  ASSERT_EQ(keyboard.screens.size(), 2u);
  EXPECT_NE(keyboard.screens[0].Text().find("<S>top, <N>onstop, <ENTER> to continue"), std::string::npos);
  const std::string last = keyboard.screens[1].Text();
  EXPECT_NE(last.find("line 30"), std::string::npos);
  EXPECT_EQ(last.find("winner"), std::string::npos);
}

// The plain-text screens that come with the game are shown as they stand to a caller without
// ANSI: every line must fit the 80 columns without wrapping, and a page must fit the pager's 24.
TEST(SampleTextScreens, FitTheScreenWithoutAnsi) {
  for (const char* name : {"screen2.asc", "screen4.asc", "instruct.asc"}) {
    const std::string text = ReadHostFile(std::string(QUIZLORD_SOURCE_DIR) + "/sample/" + name);
    // An empty text would pass all the checks below: no lines, and a start equal to its size.
    ASSERT_FALSE(text.empty()) << name;
    int lines = 0;
    std::size_t start = 0;
    // Steps from one CR LF to the next. For "ab\r\ncd\r\n" the ends are 2 and 6, and start
    // finishes at 8, the size; a last line without CR LF would leave start short of it.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      ++lines;
      const std::string line = text.substr(start, end - start);
      EXPECT_LT(line.size(), 80u) << name << " line " << lines;
      // Rules out tabs, escapes and stray line ends. The cast keeps characters above 127 from
      // counting as negative where char is signed.
      for (char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 32) << name << " line " << lines;
    }
    EXPECT_EQ(start, text.size()) << name << ": every line ends in CR LF";
    EXPECT_LE(lines, 24) << name;
  }
}

}  // namespace
