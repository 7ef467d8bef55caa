/*
 * Runs the league listing against a scripted keyboard and checks what the screen held whenever a
 * key was read. A test types its keys first, calls ShowLeagueStandings and then looks at
 * keyboard.screens, which gains one snapshot for each key read, so their number also tells how
 * many prompts appeared. Tests that loop over cases clear the snapshots before each run, or index
 * 0 would still be the first case's screen. With ANSI the standings are expected on rows 13-22 and
 * the prompt on row 23; without it the lines simply follow one another.
 */
#include "game/play/league_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "tests/support/league_support.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::MakeLeagueView;
using testing_support::ManyViewPlayers;
using testing_support::PlayTest;
using testing_support::ScreenSnapshot;
using testing_support::TrimRight;
using testing_support::ViewPlayer;

// Kept at its full 56 columns, trailing blanks included, because the ANSI checks compare exactly
// that many cells. The plain checks trim it.
const std::string kFinalPrompt = "                 < Hit any key >                        ";
const std::string kPagePrompt = "         Hit <Q> to quit or < Any other key > to continue";
// The three leading blanks put the headings at column 4, where the rows start as well.
const std::string kHeadings = "   Rank  Player                     Board     Turns      Points";

// A standing's row as a caller reads it: rank, player, board, turns, points.
std::string Row(int rank, const std::string& name, const std::string& board, int turns,
                int points) {
  // A row takes 4 + 25 + 8 + 5 + 10 columns and four gaps of two, 60 in all, so the buffer has
  // room to spare. The widths are written out here instead of calling AppendStandingRow, so a
  // change to its columns shows up as a failure.
  char row[100];
  std::snprintf(row, sizeof row, "%4d  %-25s  %-8s  %5d  %10d", rank, name.c_str(), board.c_str(),
                turns, points);
  return row;
}

// Adds ways to read a snapshot and to write down expected names; it holds no state of its own.
class LeagueScreenTest : public PlayTest {
 protected:
  // Rows `first` to `last`, each without its trailing blanks and ending in a line feed.
  static std::string TrimmedLines(const ScreenSnapshot& screen, int first, int last) {
    std::string text;
    for (int row = first; row <= last; ++row) text += TrimRight(screen.Row(row)) + "\n";
    return text;
  }
  // The names on rows 13-22 of a screen, "" for a blank row.
  static std::vector<std::string> ListedNames(const ScreenSnapshot& screen) {
    std::vector<std::string> names;
    // The name starts at column 10: the row begins at column 4, and the rank takes four columns
    // and a gap of two.
    for (int row = 13; row <= 22; ++row) names.push_back(TrimRight(screen.At(10, row, 25)));
    return names;
  }
  // The names expected on one page, then `blanks` empty entries for its unused rows. Names(21, 25,
  // 5) gives "PLAYER 021" to "PLAYER 025" and five "", ten entries for the ten rows.
  static std::vector<std::string> Names(int first, int last, int blanks) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "PLAYER %03d", i);
      names.push_back(name);
    }
    names.insert(names.end(), static_cast<std::size_t>(blanks), "");
    return names;
  }
};

// Covers both season rules, once without and once with a last winner. The fixture compares the
// screen as a whole; the checks after it name the field that is wrong when the header changes.
TEST_F(LeagueScreenTest, ShowsTheLeagueItsSeasonAndTheLastWinnerOverTheStandings) {
  struct Case {
    const char* name;
    SeasonRule rule;
    std::int32_t target;
    std::uint32_t winner_season;
    const char* winner;  // at (51,7)
    const char* points;  // at (54,8)
    const char* ends;    // at (29,9)
    const char* fixture;
  };
  const Case cases[] = {
      {"monthly, no season ended", SeasonRule::kMonthly, 0, 0, "No One Yet!", "",
       " Season Ends:  Monthly", "game/play/testdata/league_monthly.screen"},
      {"to a target, with a winner", SeasonRule::kTarget, 50000, 2, "ANN", "45000  (TRIV)",
       " Season Ends:  at 50000 points", "game/play/testdata/league_target.screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = MakeLeagueView({{"JANE PLAYER", 0, 900, 4}});
    view->Rule = c.rule;
    view->Target = c.target;
    // Without a winner the view keeps what MakeLeagueView gave it, and the screen must then show
    // "No One Yet!" with nothing at the place of the points.
    if (c.winner_season != 0) view->LastWinner = {c.winner_season, "ANN", "TRIV", 45000};
    keyboard.screens.clear();
    // One standing fits on one page, so the final prompt is the only read and one key is enough.
    keyboard.Type(" ");
    ShowLeagueStandings(view.get());
    ASSERT_EQ(keyboard.screens.size(), 1u);
    const ScreenSnapshot& screen = keyboard.screens[0];
    EXPECT_TRUE(testing_support::ScreenMatches(screen.video, c.fixture));
    EXPECT_EQ(TrimRight(screen.At(51, 7, 27)), c.winner);
    EXPECT_EQ(TrimRight(screen.At(54, 8, 24)), c.points);
    EXPECT_EQ(TrimRight(screen.At(29, 9, 45)), c.ends);
  }
}

// Points of 12345678, 700, 700, 500 and 0 must give ranks 1, 2, 2, 4 and 5. JUDY's name fills its
// 25 columns exactly, and GONE names member 9, so the board column stays blank while the columns
// after it keep their places.
TEST_F(LeagueScreenTest, ListsEachStandingInItsColumnsWithSharedRanksForEqualPoints) {
  auto view = MakeLeagueView({{"ANN", 1, 12345678, 31},
                              {"BOB", 0, 700, 2},
                              {"CAROL", 2, 700, 3},
                              {"JUDY ABCDEFGHIJKLMNOPQRST", 0, 500, 1},
                              {"GONE", 9, 0, 0}});  // a member the view does not have
  keyboard.Type(" ");
  ShowLeagueStandings(view.get());
  const ScreenSnapshot& screen = keyboard.screens.at(0);
  const std::string rows[] = {
      Row(1, "ANN", "TRIV", 31, 12345678),
      Row(2, "BOB", "QNB", 2, 700),
      Row(2, "CAROL", "ZAP", 3, 700),
      Row(4, "JUDY ABCDEFGHIJKLMNOPQRST", "QNB", 1, 500),
      Row(5, "GONE", "", 0, 0),
  };
  for (int i = 0; i < 5; ++i) {
    // 3 blanks, 60 columns of row and 17 blanks make the full 80 cells, so stray text to the right
    // of a row fails too.
    EXPECT_EQ(screen.Row(13 + i), "   " + rows[i] + std::string(17, ' ')) << i;
    EXPECT_EQ(screen.Foreground(4, 13 + i), i % 2 == 0 ? 15 : 11) << i;
    // Column 60 lies in the points, column 4 in the rank: the row's colour has to hold from one
    // end to the other.
    EXPECT_EQ(screen.Foreground(60, 13 + i), i % 2 == 0 ? 15 : 11) << i;
  }
  for (int row = 18; row <= 22; ++row) EXPECT_EQ(TrimRight(screen.Row(row)), "") << row;
}

// Ten players just fill a page and bring no page prompt; the eleventh brings one. Both cases of Q
// end the listing, and another key such as 'x' goes on.
TEST_F(LeagueScreenTest, PagesTenStandingsAtATime) {
  struct Case {
    int players;
    std::string keys;
    // Names on rows 13-22 at each key read; the last is the final prompt unless the caller quit.
    std::vector<std::vector<std::string>> pages;
    bool quit;
  };
  const Case cases[] = {
      {10, " ", {Names(1, 10, 0)}, false},
      {11, "  ", {Names(1, 10, 0), Names(11, 11, 9)}, false},
      {25, "   ", {Names(1, 10, 0), Names(11, 20, 0), Names(21, 25, 5)}, false},
      {25, "xq", {Names(1, 10, 0), Names(11, 20, 0)}, true},
      {11, "Q", {Names(1, 10, 0)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, keys \"" + c.keys + "\"");
    auto view = MakeLeagueView(ManyViewPlayers(c.players));
    keyboard.screens.clear();
    keyboard.Type(c.keys);
    ShowLeagueStandings(view.get());
    ASSERT_EQ(keyboard.screens.size(), c.pages.size());
    // All typed keys must have been read. Together with the number of snapshots this shows that
    // quitting goes past the final prompt without waiting for another key.
    EXPECT_EQ(keyboard.pending(), 0u);
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      const ScreenSnapshot& screen = keyboard.screens[page];
      EXPECT_EQ(ListedNames(screen), c.pages[page]) << "page " << page;
      // Rows left over from the page before are blank to the end.
      for (std::size_t slot = 0; slot < 10; ++slot) {
        // Looks at the whole row, not just the name, so that a rank or points left from the page
        // before are found as well.
        if (c.pages[page][slot].empty()) {
          EXPECT_EQ(TrimRight(screen.Row(13 + static_cast<int>(slot))), "") << "page " << page;
        }
      }
      const bool last = page + 1 == c.pages.size();
      // After a quit the last snapshot was taken at a page prompt; otherwise it shows the final
      // one. The two start in different columns, 10 and 4.
      if (last && !c.quit) {
        EXPECT_EQ(screen.At(10, 23, 56), kFinalPrompt);
      } else {
        EXPECT_EQ(screen.At(4, 23, 57), kPagePrompt);
        // The prompt is written from column 4 and opens with 9 blanks, so column 13 holds its
        // first letter.
        EXPECT_EQ(screen.Foreground(13, 23), 14);
      }
    }
  }
}

// A view with no standings is not the same as no view: the league's name still appears in the
// header, and the final prompt still waits.
TEST_F(LeagueScreenTest, ALeagueWithoutPlayersYetSaysNoOneYet) {
  auto view = MakeLeagueView({});
  keyboard.Type(" ");
  ShowLeagueStandings(view.get());
  ASSERT_EQ(keyboard.screens.size(), 1u);
  const ScreenSnapshot& screen = keyboard.screens[0];
  EXPECT_EQ(TrimRight(screen.At(14, 7, 30)), "Quiz Net League");
  EXPECT_EQ(screen.At(34, 15, 11), "No one yet!");
  EXPECT_EQ(screen.At(10, 23, 56), kFinalPrompt);
}

TEST_F(LeagueScreenTest, WithoutASnapshotSaysNoneHasArrivedAndWaitsForAKey) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "plain");
    // The flag belongs to the session and not to the call, so each pass sets it.
    Door().AnsiEnabled = ansi;
    keyboard.screens.clear();
    keyboard.Type(" ");
    ShowLeagueStandings(nullptr);
    ASSERT_EQ(keyboard.screens.size(), 1u);
    const ScreenSnapshot& screen = keyboard.screens[0];
    if (ansi) {
      EXPECT_EQ(screen.At(1, 1, 1), "█");
      EXPECT_EQ(screen.At(22, 15, 37), "No league standings have arrived yet.");
      EXPECT_EQ(screen.Foreground(22, 15), 15);
      EXPECT_EQ(screen.At(10, 23, 56), kFinalPrompt);
    } else {
      // In plain form the prompt comes right after the text, on row 7, and not on row 23 as with
      // ANSI.
      EXPECT_EQ(TrimmedLines(screen, 1, 7),
                "\n  Q U I Z L O R D   -   L E A G U E\n  ===================================\n\n"
                "  No league standings have arrived yet.\n\n" +
                    TrimRight(kFinalPrompt) + "\n");
    }
  }
}

// Without ANSI the screen is lines of text: the league's own lines, the headings underlined, and
// the rows with the page prompt between pages.
TEST_F(LeagueScreenTest, WithoutAnsiListsInPlainLines) {
  Door().AnsiEnabled = false;
  // Eleven players are the fewest that bring a page prompt, so two keys are needed: one for it and
  // one for the final prompt.
  auto view = MakeLeagueView(ManyViewPlayers(11));
  view->LastWinner = {2, "ANN", "TRIV", 45000};
  keyboard.Type("  ");
  ShowLeagueStandings(view.get());
  ASSERT_EQ(keyboard.screens.size(), 2u);
  // Ten header lines, then ten standings and the page prompt: entry `i` is expected on screen row
  // i + 1, which puts the prompt on row 21.
  std::vector<std::string> expected = {
      "",
      "  Q U I Z L O R D   -   L E A G U E",
      "  ===================================",
      "",
      "  Quiz Net League",
      "  Season 3, ends Monthly",
      "  Season 2 was won by ANN (TRIV) with 45000 points",
      "",
      kHeadings,
      "   ----  ------                     -----     -----      ------",
  };
  const char* const boards[] = {"QNB", "TRIV", "ZAP"};
  for (int i = 1; i <= 10; ++i) {
    // Boards repeat in threes, turns equal the player's number and points fall by 100: player 4 is
    // on "QNB" with 4 turns and 800 points.
    expected.push_back("   " + Row(i, Names(i, i, 0)[0], boards[(i - 1) % 3], i, (12 - i) * 100));
  }
  expected.push_back(kPagePrompt);
  const ScreenSnapshot& first = keyboard.screens[0];
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(TrimRight(first.Row(static_cast<int>(i) + 1)), expected[i]) << "row " << i + 1;
  }
  // The last page follows the prompt's line, and the final prompt after it.
  const std::string second = TrimmedLines(keyboard.screens[1], 1, 23);
  // Searched for as one run of text, so the test depends on the order of the lines and not on the
  // rows they land on.
  const std::string last_row = TrimRight(kPagePrompt) + "\n   " +
                               Row(11, "PLAYER 011", "TRIV", 11, 100) + "\n" +
                               TrimRight(kFinalPrompt) + "\n";
  EXPECT_NE(second.find(last_row), std::string::npos) << second;
}

// Names another board sent, and the league's, reach the caller as they are but can form no
// control sequence: 0x9B (the 8-bit CSI) and ESC show as '?', code page 437's letters stay.
TEST_F(LeagueScreenTest, NamesAreShownWithoutThePowerOfTheirControlBytes) {
  // The literals are split after \x9B because a hex escape takes in all the hex digits that
  // follow, and the '2' would become part of it.
  auto view = MakeLeagueView({{"\x80\x81\x9B" "2J", 0, 900, 4}, {"ESC\x1B[5m", 1, 800, 3}});
  view->Name = "@X4F@CLS@ \x9B" "1;1H League";
  view->LastWinner = {2, "WIN\x9B" "31m", "TRIV", 45000};
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI" : "plain");
    Door().AnsiEnabled = ansi;
    keyboard.screens.clear();
    keyboard.Type(" ");
    ShowLeagueStandings(view.get());
    ASSERT_EQ(keyboard.screens.size(), 1u);
    // The screen's characters as the bytes they are (the snapshot's text shows unknown ones as '?').
    std::string cells;
    // The video bytes alternate between character and attribute; a step of two collects the
    // characters alone.
    for (std::size_t i = 0; i < keyboard.screens[0].video.size(); i += 2) cells += keyboard.screens[0].video[i];
    for (const std::string& shown :
         {Row(1, "\x80\x81?2J", "QNB", 4, 900), Row(2, "ESC?[5m", "TRIV", 3, 800), std::string("@X4F@CLS@ ?1;1H League"),
          std::string(ansi ? "WIN?31m" : "Season 2 was won by WIN?31m (TRIV)")}) {
      EXPECT_NE(cells.find(shown), std::string::npos) << shown << " in\n" << keyboard.screens[0].Text();
    }
    EXPECT_EQ(cells.find('\x9B'), std::string::npos);
  }
}

}  // namespace
