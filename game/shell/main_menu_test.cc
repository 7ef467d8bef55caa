// The main menu and its keys with the board in a league and without.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_state.h"
#include "game/shell/screens.h"
#include "platform/local/screen.h"
#include "tests/support/league_support.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::BoardInLeague;
using testing_support::PlayTest;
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
// rest of the screen (the box's edges, the logo, the version, the sysop's button) stays as it is.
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

  for (int row = 1; row <= 23; ++row) {
    if (row < 4 || row > 14) {
      EXPECT_EQ(on.Row(row), off.Row(row)) << row;
    } else {
      EXPECT_EQ(on.At(1, row, 4), off.At(1, row, 4)) << row;
      EXPECT_EQ(on.At(32, row, 49), off.At(32, row, 49)) << row;
    }
  }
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

}  // namespace
