// The main menu and its keys with the board in a league and without.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/shell/screens.h"
#include "game/store/player_file.h"
#include "platform/local/screen.h"
#include "tests/support/league_support.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::BoardInLeague;
using testing_support::PlayTest;
using testing_support::ScreenMatches;
using testing_support::ScreenSnapshot;
using testing_support::WriteHostFile;

class MainMenuTest : public PlayTest {
 protected:
  // The menu drawn on a clear screen.
  static ScreenSnapshot Menu() {
    platform::LocalScreen().ClearWindow();
    ShowMainMenu();
    return ScreenSnapshot();
  }
};

struct ButtonRow {
  int row;
  std::string label;
};

// Each button's label from column 12 of its row: the hot key yellow on cyan, the rest black.
void ExpectButtons(const ScreenSnapshot& menu, const std::vector<ButtonRow>& buttons) {
  for (const ButtonRow& b : buttons) {
    SCOPED_TRACE(b.label);
    EXPECT_EQ(menu.At(12, b.row, 13), b.label);
    EXPECT_EQ(menu.Foreground(12, b.row), 14);
    EXPECT_EQ(menu.Background(12, b.row), 3);
    EXPECT_EQ(menu.Foreground(13, b.row), 0);
    EXPECT_EQ(menu.At(4, b.row, 1), "║");
    EXPECT_EQ(menu.At(32, b.row, 1), "║");
  }
}

// The league's button takes a row of the box for itself, and the buttons are spaced to fit; the
// rest of the screen (the box's edges, the logo, the version, the sysop's button) stays as it is,
// as the two fixtures show side by side.
TEST_F(MainMenuTest, ABoardInALeagueHasTheLeagueButtonInTheSameBox) {
  Game().IsSysop = true;
  const ScreenSnapshot off = Menu();
  ExpectButtons(off, {{5, "Play Game    "},
                      {7, "View Scores  "},
                      {9, "Instructions "},
                      {11, "Makeup Days  "},
                      {13, "Exit to BBS  "}});
  for (int row : {4, 6, 8, 10, 12, 14}) EXPECT_EQ(off.At(5, row, 27), std::string(27, ' ')) << row;

  BoardInLeague league;
  const ScreenSnapshot on = Menu();
  ExpectButtons(on, {{4, "Play Game    "},
                     {6, "View Scores  "},
                     {8, "League Scores"},
                     {10, "Instructions "},
                     {12, "Makeup Days  "},
                     {14, "Exit to BBS  "}});
  for (int row : {5, 7, 9, 11, 13}) EXPECT_EQ(on.At(5, row, 27), std::string(27, ' ')) << row;

  EXPECT_TRUE(ScreenMatches(off.video, "game/shell/testdata/main_menu_sysop.screen"));
  EXPECT_TRUE(ScreenMatches(on.video, "game/shell/testdata/main_menu_sysop_league.screen"));
}

// The caller who is not the sysop has no Sysop Functions button under the box.
TEST_F(MainMenuTest, TheCallersMenuMatchesItsFixture) {
  EXPECT_TRUE(ScreenMatches(Menu().video, "game/shell/testdata/main_menu.screen"));
}

TEST_F(MainMenuTest, WithoutAnsiTheLeaguesKeyFollowsTheTextMenu) {
  Door().AnsiEnabled = false;
  WriteHostFile("screen2.asc", "\r\n    [P] Play Game\r\n  Your choice?\r\n");
  const ScreenSnapshot off = Menu();
  EXPECT_EQ(testing_support::TrimRight(off.Row(4)), "");
  BoardInLeague league;
  const ScreenSnapshot on = Menu();
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(on.Row(row), off.Row(row)) << row;
  EXPECT_EQ(testing_support::TrimRight(on.Row(4)), "    [L] League Scores");
}

// L shows the standings only while the board is in a league; otherwise the key does nothing.
TEST_F(MainMenuTest, TheLKeyShowsTheStandingsOnlyInALeague) {
  for (bool in_league : {false, true}) {
    SCOPED_TRACE(in_league ? "in a league" : "no league");
    std::unique_ptr<BoardInLeague> league;
    if (in_league) league = std::make_unique<BoardInLeague>();
    const ScreenSnapshot menu = Menu();
    keyboard.screens.clear();
    keyboard.Type(in_league ? "l E " : "LE ");
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_EQ(keyboard.pending(), 0u);
    // The screens at each key read after the first: the standings' key, if any, then E's menu.
    ASSERT_EQ(keyboard.screens.size(), in_league ? 4u : 3u);
    if (in_league) {
      EXPECT_EQ(keyboard.screens[1].At(22, 15, 37), "No league standings have arrived yet.");
      EXPECT_EQ(keyboard.screens[2].Text(), menu.Text());  // the menu again
    } else {
      EXPECT_EQ(keyboard.screens[1].Text(), menu.Text());  // nothing happened
    }
  }
}

// The loop draws the menu again after each command that leaves a screen of its own, and only
// then: a refusal under the menu, a key it does not serve and S for a caller who is not the sysop
// leave the menu as it is (a mark beside it stays). Exit to BBS from the sysop menu shows the
// exit screen first and then, as Q does, the menu; the loop then ends.
TEST_F(MainMenuTest, TheMenuIsDrawnAgainAfterTheCommandsThatLeaveIt) {
  struct Case {
    const char* name;
    const char* keys;  // the command's; "E " follows unless `ends`
    bool redrawn;
    bool sysop = false;
    bool played_today = false;
    bool in_league = false;
    const char* game_end = "0";
    bool ends = false;
  };
  const Case cases[] = {
      {.name = "V, the scoreboard", .keys = "V ", .redrawn = true},
      {.name = "I, the instructions", .keys = "i ", .redrawn = true},
      {.name = "L in a league", .keys = "L ", .redrawn = true, .in_league = true},
      {.name = "L in no league", .keys = "L", .redrawn = false},
      {.name = "M, makeup days refused", .keys = "M ", .redrawn = true, .played_today = true},
      {.name = "M before the day's turn", .keys = "m ", .redrawn = false},
      {.name = "M in a game to a target", .keys = "M", .redrawn = false, .played_today = true, .game_end = "25000"},
      {.name = "P played already", .keys = "P ", .redrawn = false, .played_today = true},
      {.name = "S then Q", .keys = "Sq", .redrawn = true, .sysop = true},
      {.name = "S then Exit to BBS", .keys = "sE ", .redrawn = true, .sysop = true, .ends = true},
      {.name = "S for a caller", .keys = "S", .redrawn = false},
      {.name = "a key not served", .keys = "Z", .redrawn = false},
  };
  constexpr int kMarkX = 70, kMarkY = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game() = GameState{};
    Door().UserName = c.sysop ? "The Sysop" : "Jane Player";
    WriteTwoPlayerGame();
    LoadGameData();
    Game().PlayedToday = c.played_today;
    Game().Options.GameEnd = c.game_end;
    std::unique_ptr<BoardInLeague> league;
    if (c.in_league) league = std::make_unique<BoardInLeague>();
    const ScreenSnapshot menu = Menu();
    platform::LocalScreen().video_memory()[((kMarkY - 1) * 80 + kMarkX - 1) * 2] = '#';

    keyboard.screens.clear();
    keyboard.Type(std::string(c.keys) + (c.ends ? "" : "E "));
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_EQ(keyboard.pending(), 0u);
    // The screen when the command was over: at E's key, or when the loop returned.
    const ScreenSnapshot after = c.ends ? ScreenSnapshot() : keyboard.screens.at(keyboard.screens.size() - 2);
    if (c.redrawn) {
      EXPECT_EQ(after.Text(1, 23), menu.Text(1, 23));  // the mark cleared with the rest
    } else {
      EXPECT_EQ(after.At(kMarkX, kMarkY, 1), "#") << after.Text();
      EXPECT_EQ(after.Text(1, 19), menu.Text(1, 19));
    }
    if (c.ends) {
      EXPECT_EQ(keyboard.screens.back().At(25, 5, 27), "I hope we see you tomorrow!");
    }
  }
}

}  // namespace
