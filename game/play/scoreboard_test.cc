/*
 * Runs the scoreboard against player and history files written by each test and a keyboard whose
 * keys are queued beforehand. Every key read leaves a snapshot of the screen, so a test looks at
 * the pages through those, then at the files and the game state left behind. The fixture seeds the
 * history and takes the kept copy of the player first, because the scoreboard puts that copy back
 * when it ends. Tests that loop over cases write their files anew and clear the snapshots in each
 * pass, since a visit rewrites the history.
 */
#include "game/play/scoreboard.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::MakePlayer;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::ScreenSnapshot;
using testing_support::TrimRight;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;

// At least two digits: 3 gives "PLAYER 03" and 250 gives "PLAYER 250", which still fits the
// buffer.
std::string PlayerName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "PLAYER %02d", i);
  return name;
}

class ScoreboardTest : public PlayTest {
 protected:
  // The copy is taken after the player is set; taken earlier, it would bring back some other
  // record at the end of a visit.
  ScoreboardTest() {
    GameState& game = Game();
    game.Options.GameEnd = "0";
    SeedHistory(90000, 7000);
    game.Player = MakePlayer("JANE PLAYER", 12, 21, 2026, 4242, 3, 1);
    KeepPlayerCopy();
  }

  // The history on disk, which the scoreboard reads at each visit.
  static void SeedHistory(std::int32_t best_score, std::int32_t last_winner_score) {
    // Best name and score, then the last winner's name and score. The scoreboard carries the last
    // two lines through unchanged, and the tests compare them too.
    WriteHostFile("history.dat", "OLD CHAMP\r\n" + std::to_string(best_score) +
                                     "\r\nLAST WINNER\r\n" + std::to_string(last_winner_score) +
                                     "\r\n12\r\n1\r\n");
  }

  // `count` players, scores descending from count x 1000.
  void WritePlayers(int count) {
    std::vector<PlayerRecord> players;
    // The file is written in the order it is to be listed, as the scoreboard does not sort. Three
    // players get 3000, 2000 and 1000.
    for (int i = 1; i <= count; ++i) {
      players.push_back(MakePlayer(PlayerName(i), 1 + i % 12, i, 2026, (count - i + 1) * 1000,
                                   static_cast<std::int16_t>(i)));
    }
    WritePlayerFile(players);
  }

  // The names listed on rows 13-22 of a screen, "" for a blank row.
  static std::vector<std::string> ListedNames(const ScreenSnapshot& screen) {
    std::vector<std::string> names;
    // Ten rows make a page. The name field starts at column 4 and 25 cells reach column 28, just
    // short of the date at column 30.
    for (int row = 13; row <= 22; ++row) names.push_back(TrimRight(screen.At(4, row, 25)));
    return names;
  }

  // What a page should show, in the form ListedNames gives: Names(11, 11, 9) is one name and nine
  // blank rows, and Names(0, -1, 10) is no name at all.
  static std::vector<std::string> Names(int first, int last, int blanks) {
    std::vector<std::string> names;
    for (int i = first; i <= last; ++i) names.push_back(PlayerName(i));
    names.insert(names.end(), static_cast<std::size_t>(blanks), "");
    return names;
  }
};

// Written from column 10 of row 23. Seventeen blanks come first, so the "<" stands at column 27,
// where its colour is checked.
const std::string kFinalPrompt = "                 < Hit any key >                        ";
// Written from column 4 of the same row. After nine blanks the H stands at column 13.
const std::string kPagePrompt = "         Hit <Q> to quit or < Any other key > to continue";

// Compares the screen's video data with a stored picture, so a change to the frame or to the
// player line has to be made in that picture as well.
TEST_F(ScoreboardTest, DrawsTheHeaderFrameOverTheListing) {
  WritePlayers(1);
  keyboard.Type(" ");
  ShowScoreboard();
  EXPECT_TRUE(testing_support::ScreenMatches(keyboard.screens.at(0).video, "game/play/testdata/scoreboard.screen"));
}

TEST_F(ScoreboardTest, FillsTheHeaderFromTheHistoryAndTheLeader) {
  struct Case {
    std::int32_t leader_score;
    const char* game_end;
    std::int32_t last_winner_score;
    const char* best_name;
    const char* best_score;
    const char* last_winner;
    const char* game_reset;
  };
  // Only a higher score takes the all-time best: 90001 beats 90000, while an equal 90000 does not.
  // A last winner's score of 0 shows "No One Yet!", and a game end of "0" shows as "Monthly" where
  // another value is shown as it is.
  const Case cases[] = {
      {90001, "0", 7000, "PLAYER 01", "90001", "LAST WINNER", " Game Reset:  Monthly"},
      {90000, "25000", 0, "OLD CHAMP", "90000", "No One Yet!", " Game Reset:  25000"},  // a tie keeps the holder
  };
  for (const Case& c : cases) {
    // The case before may have promoted its leader on disk, so the history is seeded again;
    // otherwise 90000 would be held against 90001.
    SeedHistory(90000, c.last_winner_score);
    Game().Options.GameEnd = c.game_end;
    WritePlayerFile({MakePlayer("PLAYER 01", 1, 2, 2026, c.leader_score)});
    keyboard.screens.clear();
    keyboard.Type(" ");
    ShowScoreboard();
    const ScreenSnapshot& screen = keyboard.screens.at(0);
    EXPECT_EQ(TrimRight(screen.At(14, 7, 30)), c.best_name);
    EXPECT_EQ(screen.Foreground(14, 7), 10);
    EXPECT_EQ(TrimRight(screen.At(51, 7, 20)), c.last_winner);
    EXPECT_EQ(TrimRight(screen.At(17, 8, 10)), c.best_score);
    EXPECT_EQ(screen.Foreground(17, 8), 11);
    EXPECT_EQ(TrimRight(screen.At(54, 8, 10)), std::to_string(c.last_winner_score));
    EXPECT_EQ(TrimRight(screen.At(29, 9, 40)), c.game_reset);
    EXPECT_EQ(screen.Foreground(29, 9), 15);
    EXPECT_EQ(screen.Background(29, 9), 4);
    // The last winner's name stays in the file even where the header shows "No One Yet!": that
    // text replaces it on the screen only.
    EXPECT_EQ(ReadHostFile("history.dat"), std::string(c.best_name) + "\r\n" + c.best_score +
                                                 "\r\nLAST WINNER\r\n" +
                                                 std::to_string(c.last_winner_score) + "\r\n12\r\n1\r\n");
  }
}

// Another node ended the game and recorded the check after this node read the history: the
// scoreboard changes only the all-time best of what is on disk now.
TEST_F(ScoreboardTest, RewritesTheHistoryAsItIsOnDiskChangingOnlyTheBest) {
  struct Case {
    std::int32_t leader_score;
    const char* history_after;
  };
  // A leader with 3000 is below 88000 and changes nothing. One with 99000 replaces the first two
  // lines, and the last winner below them stays although the name is the same.
  const Case cases[] = {
      {3000, "NOVEMBER BEST\r\n88000\r\nNOVEMBER BEST\r\n88000\r\n12\r\n1\r\n"},
      {99000, "PLAYER 01\r\n99000\r\nNOVEMBER BEST\r\n88000\r\n12\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leader_score);
    // These differ from the 12 and 1 on disk. Were the history in memory written back as it stood,
    // the file would end in 11 and 30.
    Game().history.CheckMonth = 11;  // what this node read on the 30th
    Game().history.CheckDay = 30;
    WriteHostFile("history.dat", "NOVEMBER BEST\r\n88000\r\nNOVEMBER BEST\r\n88000\r\n12\r\n1\r\n");
    WritePlayerFile({MakePlayer("PLAYER 01", 12, 1, 2026, c.leader_score)});
    keyboard.screens.clear();
    keyboard.Type(" ");
    ShowScoreboard();
    EXPECT_EQ(ReadHostFile("history.dat"), c.history_after);
    // The header too comes from the file as read at this visit, not from what was in memory before
    // it.
    EXPECT_EQ(TrimRight(keyboard.screens.at(0).At(51, 7, 20)), "NOVEMBER BEST");
  }
}

TEST_F(ScoreboardTest, ListsThePlayerLineInItsColumns) {
  // The values try the edges of the columns: a score of 0, one that fills all eight cells, days of
  // one, two and three digits, and a year of three digits, which is not padded.
  WritePlayerFile({MakePlayer("ANN", 3, 7, 2026, 0, 5), MakePlayer("BOB", 11, 12, 2025, 12345678, 12),
                   MakePlayer("CY", 10, 10, 999, 1000, 100)});
  keyboard.Type(" ");
  ShowScoreboard();
  const ScreenSnapshot& screen = keyboard.screens.at(0);
  // Texts placed at their columns on an 80-column row.
  auto line = [](std::vector<std::pair<int, std::string>> fields) {
    std::string row(80, ' ');
    // Screen columns count from 1 and string positions from 0. Each text replaces as many blanks
    // as it is long, so the row stays 80 wide.
    for (const auto& [column, text] : fields) row.replace(column - 1, text.size(), text);
    return row;
  };
  // Whole rows are compared, so a stray character between the fields fails as well. The score ends
  // at column 75: seven blanks and a digit for 0, four blanks and four digits for 1000.
  EXPECT_EQ(screen.Row(13), line({{4, "ANN"}, {30, "03/07/2026"}, {52, " 5"}, {68, "       0"}}));
  EXPECT_EQ(screen.Row(14), line({{4, "BOB"}, {30, "11/12/2025"}, {52, "12"}, {68, "12345678"}}));
  EXPECT_EQ(screen.Row(15), line({{4, "CY"}, {30, "10/10/999"}, {52, "100"}, {68, "    1000"}}));
  // The colour goes by the distance from row 13: even rows apart give 15, odd give 11. Column 75
  // is the last digit of the score and shows that the colour holds to the end of the line.
  EXPECT_EQ(screen.Foreground(4, 13), 15);
  EXPECT_EQ(screen.Foreground(4, 14), 11);
  EXPECT_EQ(screen.Foreground(75, 14), 11);
  EXPECT_EQ(screen.Foreground(4, 15), 15);
  EXPECT_EQ(screen.At(10, 23, 56), kFinalPrompt);
  EXPECT_EQ(screen.Foreground(27, 23), 14);
}

// 0x9B, the 8-bit CSI, in a name reaches the caller as '?' in the listing and the header; code
// page 437's letters as they are.
TEST_F(ScoreboardTest, ANameFormsNoControlSequence) {
  SeedHistory(0, 0);  // the player becomes the all-time best
  // The literal is split after \x9B because the 2 is a hex digit and would be taken into the
  // escape.
  WritePlayerFile({MakePlayer("\x80\x81\x9B" "2J", 3, 7, 2026, 900, 5)});
  keyboard.Type(" ");
  ShowScoreboard();
  const ScreenSnapshot& screen = keyboard.screens.at(0);
  auto cells = [&](int x, int y, int length) {
    std::string text;
    // A cell takes two bytes, the character first, and a row has 80 cells. Column 4 of row 13 is
    // therefore at (12 * 80 + 3) * 2 = 1926.
    for (int i = 0; i < length; ++i) text += screen.video[static_cast<std::size_t>(((y - 1) * 80 + x - 1 + i) * 2)];
    return text;
  };
  // Five characters and the blank after them: the replaced byte still takes one cell, so nothing
  // behind it moves.
  EXPECT_EQ(cells(4, 13, 6), "\x80\x81?2J ");
  EXPECT_EQ(cells(14, 7, 6), "\x80\x81?2J ") << "the all-time best";
}

// The number of pages is also the number of keys the visit should read, since each read leaves one
// snapshot.
struct PagingCase {
  int players;
  std::string keys;
  // Names on rows 13-22 at each key read; the last is the final prompt unless the caller quit.
  std::vector<std::vector<std::string>> pages;
  bool quit;
};

TEST_F(ScoreboardTest, PagesTenPlayersAtATime) {
  // The page prompt comes only once an eleventh record has been read, so ten players need one key
  // and eleven need two. After Q there is no final prompt: "xq" on 25 players goes on once, quits
  // at the second page and leaves two snapshots.
  const PagingCase cases[] = {
      {0, " ", {Names(0, -1, 10)}, false},
      {10, " ", {Names(1, 10, 0)}, false},
      {11, "  ", {Names(1, 10, 0), Names(11, 11, 9)}, false},
      {25, "   ", {Names(1, 10, 0), Names(11, 20, 0), Names(21, 25, 5)}, false},
      {25, "xq", {Names(1, 10, 0), Names(11, 20, 0)}, true},
      {11, "Q", {Names(1, 10, 0)}, true},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + " players, keys \"" + c.keys + "\"");
    WritePlayers(c.players);
    // Replaces what the case before left, so that the check at the end can only pass through this
    // visit's own write.
    WriteHostFile("history.dat", "stale");
    keyboard.screens.clear();
    keyboard.Type(c.keys);
    ShowScoreboard();
    // Fatal, because the loop below takes a snapshot for each expected page.
    ASSERT_EQ(keyboard.screens.size(), c.pages.size());
    EXPECT_EQ(keyboard.pending(), 0u);
    for (std::size_t page = 0; page < c.pages.size(); ++page) {
      const ScreenSnapshot& screen = keyboard.screens[page];
      EXPECT_EQ(ListedNames(screen), c.pages[page]) << "page " << page;
      bool last = page + 1 == c.pages.size();
      if (last && !c.quit) {
        EXPECT_EQ(screen.At(10, 23, 56), kFinalPrompt);
      } else {
        EXPECT_EQ(screen.At(4, 23, 57), kPagePrompt);
        EXPECT_EQ(screen.Foreground(13, 23), 14);
      }
    }
    // The history is rewritten on every visit, also after Q.
    EXPECT_NE(ReadHostFile("history.dat"), "stale");
  }
}

// A long listing reads the player file in blocks and takes its length once: every player is
// listed in order across the blocks' edges, with a few calls in all instead of several a player.
TEST_F(ScoreboardTest, AListingReadsThePlayerFileInBlocks) {
  // A block holds 100 records, so 250 players are read as 100, 100 and 50.
  constexpr int kPlayers = 250;  // 25 pages, three blocks
  WritePlayers(kPlayers);
  FakeFileSystem files;
  // The copy is made after the player file is written, so that the scoreboard finds it in the fake
  // file system, where the calls are counted.
  files.CopyFromHost(".");
  // 24 page prompts and the final one make 25 keys.
  keyboard.Type(std::string(kPlayers / 10, ' '));
  ShowScoreboard();
  ASSERT_EQ(keyboard.screens.size(), static_cast<std::size_t>(kPlayers / 10));
  for (int page = 0; page < kPlayers / 10; ++page) {
    // Page 10, counted from 0, starts with player 101, the first record of the second block.
    EXPECT_EQ(ListedNames(keyboard.screens[page]), Names(page * 10 + 1, page * 10 + 10, 0)) << "page " << page;
  }
  // One read a block; the length is looked at when the listing starts and by each block's read.
  EXPECT_EQ(files.reads("user.dat"), 3);
  // One look at the start and one for each of the three reads make four at most.
  EXPECT_LE(files.sizes("user.dat"), 4);
}

TEST_F(ScoreboardTest, TheNextPageBlanksWhatItDoesNotOverwrite) {
  WritePlayers(11);
  keyboard.Type("  ");
  ShowScoreboard();
  const ScreenSnapshot& second = keyboard.screens.at(1);
  // The eleventh player goes over row 13. As the last record it is followed by 22 - 13 = 9 blank
  // lines, which clear rows 14 to 22 of the first page's names.
  for (int row = 14; row <= 22; ++row) EXPECT_EQ(second.Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(second.At(4, 23, 6), std::string(6, ' '));  // the page prompt is gone
}

TEST_F(ScoreboardTest, AnEmptyBoardShowsNoOneYetOnlyForANewCallerWhoHasNotPlayed) {
  struct Case {
    bool new_player;
    bool played_today;
    bool was_reset;
    bool board_shown;
  };
  // On an empty listing a new player sets the reset flag, and having played today then clears it,
  // so the third case shows no board. A flag that was set before stays set unless the caller has
  // played, as the last two cases show.
  const Case cases[] = {
      {true, false, false, true},
      {false, false, false, false},
      {true, true, false, false},
      {false, false, true, true},
      {false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.new_player) + std::to_string(c.played_today) + std::to_string(c.was_reset));
    WritePlayerFile({});
    Game().NewPlayer = c.new_player;
    Game().PlayedToday = c.played_today;
    Game().GameWasReset = c.was_reset;
    Game().Options.GameEnd = "5000";
    keyboard.screens.clear();
    keyboard.Type(" ");
    ShowScoreboard();
    const ScreenSnapshot& screen = keyboard.screens.at(0);
    // The flag is left in the game state after the visit, so each case has to set all three values
    // itself.
    EXPECT_EQ(Game().GameWasReset, c.board_shown);
    if (c.board_shown) {
      EXPECT_EQ(screen.At(34, 15, 11), "No one yet!");
      // The header is normally filled from the first record. With no record, the board fills it
      // from the history, and without the board its cells stay blank, as the other branch checks.
      EXPECT_EQ(TrimRight(screen.At(14, 7, 30)), "OLD CHAMP");
      EXPECT_EQ(TrimRight(screen.At(51, 7, 20)), "LAST WINNER");
      EXPECT_EQ(TrimRight(screen.At(17, 8, 10)), "90000");
      EXPECT_EQ(TrimRight(screen.At(54, 8, 10)), "7000");
      EXPECT_EQ(TrimRight(screen.At(29, 9, 40)), " Game Reset:  5000");
    } else {
      EXPECT_EQ(screen.At(34, 15, 11), std::string(11, ' '));
      EXPECT_EQ(screen.At(14, 7, 30), std::string(30, ' '));
    }
    EXPECT_EQ(screen.At(10, 23, 56), kFinalPrompt);
  }
}

// Without the file there is nothing to list, so one key, for the final prompt, is enough.
TEST_F(ScoreboardTest, AMissingPlayerFileIsCreatedEmpty) {
  keyboard.Type(" ");
  ShowScoreboard();
  EXPECT_TRUE(testing_support::FileExists("user.dat"));
  EXPECT_EQ(ReadHostFile("user.dat"), "");
}

// Each listed record passes through the caller's own player record. Unless the kept copy were put
// back, it would hold PLAYER 12 here; the values expected are those the fixture set.
TEST_F(ScoreboardTest, TheCallersRecordIsTheSameAfterTheVisit) {
  WritePlayers(12);
  keyboard.Type("  ");
  ShowScoreboard();
  const PlayerRecord& player = Game().Player;
  EXPECT_EQ(player.Name, "JANE PLAYER");
  EXPECT_EQ(player.Score, 4242);
  EXPECT_EQ(player.DaysPlayed, 3);
  EXPECT_EQ(player.MakeupsToday, 1);
  EXPECT_EQ(player.Day, 21);
}

// The text file takes the place of the drawn header. The player and the prompt are looked for
// anywhere on the screen, so their positions are not fixed by this test.
TEST_F(ScoreboardTest, WithoutAnsiShowsTheTextScreenAndListsBelowIt) {
  Door().AnsiEnabled = false;
  WriteHostFile("screen4.asc", "TEXT SCOREBOARD\r\n");
  WritePlayers(1);
  keyboard.Type(" ");
  ShowScoreboard();
  const ScreenSnapshot& screen = keyboard.screens.at(0);
  EXPECT_EQ(TrimRight(screen.Row(1)), "TEXT SCOREBOARD");
  EXPECT_NE(screen.Text().find("PLAYER 01"), std::string::npos);
  EXPECT_NE(screen.Text().find("< Hit any key >"), std::string::npos);
}

}  // namespace
