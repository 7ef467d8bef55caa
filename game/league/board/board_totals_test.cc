// board.dat: its two headers read, the sequence a count takes, a new season, and what a rewrite
// that fails or is cut off at any step leaves.
#include "game/league/board/board_totals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/board_on_fake.h"
#include "tests/support/fake_file_system.h"

namespace {

using testing_support::BoardTotalsLines;
using testing_support::FakeFileSystem;
using testing_support::Played;

std::string U32(std::uint32_t number) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(number >> (8 * i));
  return bytes;
}

std::string EntryBytes(const BoardEntry& entry) {
  std::uint8_t bytes[kBoardEntrySize];
  EncodeBoardEntry(entry, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(BoardTotalsReaderTest, ReadsBothVersionsOfTheHeaderAndRefusesAnyOtherFile) {
  const std::string ann = EntryBytes({"ANN", 1200, 2, 6000, 4});
  const std::string bob = EntryBytes({"BOB", 300, 1, 2300, 2});
  struct Case {
    const char* what;
    std::string bytes;
    int error;
    std::uint32_t season;
    std::uint32_t taken;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"the header with a sequence taken",
       "QLB2" + U32(3) + U32(7) + ann + bob,
       platform::kDosOk,
       3,
       7,
       {"ANN 1200 2 6000 4", "BOB 300 1 2300 2"}},
      {"a part of an entry at the end",
       "QLB2" + U32(3) + U32(7) + ann + bob.substr(0, 20),
       platform::kDosOk,
       3,
       7,
       {"ANN 1200 2 6000 4"}},
      {"the version before, without a sequence",
       "QLB1" + U32(2) + bob,
       platform::kDosOk,
       2,
       0,
       {"BOB 300 1 2300 2"}},
      {"a header cut short",
       "QLB2" + U32(3) + U32(7).substr(0, 2),
       platform::kDosReadPastEnd,
       0,
       0,
       {}},
      {"another file", "QLX2" + U32(3) + U32(7) + ann, platform::kDosReadPastEnd, 0, 0, {}},
      {"an empty file", "", platform::kDosReadPastEnd, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.Put("league/board.dat", c.bytes);
    BoardTotalsReader reader;
    ASSERT_EQ(reader.Open(GameFiles()), c.error);
    if (c.error != platform::kDosOk) continue;
    EXPECT_EQ(reader.season(), c.season);
    EXPECT_EQ(reader.taken_sequence(), c.taken);
    reader.Close();
    EXPECT_EQ(BoardTotalsLines(), c.entries);
  }
  FakeFileSystem files;
  files.AddDirectory("league");
  BoardTotalsReader reader;
  EXPECT_EQ(reader.Open(GameFiles()), platform::kDosFileNotFound);
}

// A count that rewrites board.dat takes the packet sequence after the board's last, the higher of
// state.dat's (given) and the one board.dat held, and holds it in the new header; one that changes
// nothing writes nothing and leaves the sequence as it was.
TEST(BoardTotalsCountTest,
     ARewriteTakesTheSequenceAfterTheBoardsLastAndACountOfNothingWritesNothing) {
  struct Case {
    const char* what;
    std::uint32_t taken;  // in board.dat before
    bool asks;            // a sequence is given, state.dat's 5
    PlayerRecord record;  // ANN was counted at 5000 points over 3 days
    bool changed;
    std::uint32_t sequence;   // the one given, after
    std::uint32_t in_header;  // after
  };
  const Case cases[] = {
      {"state.dat's is the last", 3, true, Played("ANN", 6000, 4), true, 6, 6},
      {"board.dat's is the last", 7, true, Played("ANN", 6000, 4), true, 8, 8},
      {"no sequence asked for", 7, false, Played("ANN", 6000, 4), true, 5, 7},
      {"nothing gained", 7, true, Played("ANN", 5000, 3), false, 5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    testing_support::PutBoardTotals(files, 0, c.taken, {{"ANN", 0, 0, 5000, 3}});
    const int steps = files.steps();
    std::uint32_t sequence = 5;
    bool changed = false;
    ASSERT_EQ(
        CountIntoBoardTotals(GameFiles(), {&c.record, 1}, c.asks ? &sequence : nullptr, changed),
        platform::kDosOk);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(sequence, c.sequence);
    EXPECT_EQ(TakenBoardSequence(GameFiles()), c.in_header);
    if (!c.changed) {
      EXPECT_EQ(files.steps(), steps) << "a count of nothing wrote";
    }
  }
}

// A snapshot of a later season zeroes every entry's points and keeps the bases (so that what was
// played before the season began never counts in it), unless the board joined during the season;
// a board.dat of that season or a later one is not touched. The sequence taken stays either way.
TEST(BoardTotalsSeasonTest, ANewSeasonZeroesThePointsUnlessTheBoardJoinedDuringIt) {
  struct Case {
    const char* what;
    std::uint32_t season_before;
    std::vector<std::string> entries;
    std::uint32_t season;
    bool writes;
  };
  const std::vector<std::string> kept = {"ANN 1200 2 6000 4", "BOB 300 1 2300 2"};
  const Case cases[] = {
      {"from an earlier season", 1, {"ANN 0 0 6000 4", "BOB 0 0 2300 2"}, 2, true},
      {"joined during the season", 0, kept, 2, true},
      {"already of the season", 2, kept, 2, false},
      {"of a later season", 3, kept, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    testing_support::PutBoardTotals(files, c.season_before, 9,
                                    {{"ANN", 1200, 2, 6000, 4}, {"BOB", 300, 1, 2300, 2}});
    const int steps = files.steps();
    ASSERT_EQ(StartBoardSeason(GameFiles(), 2), platform::kDosOk);
    std::uint32_t season = 0;
    EXPECT_EQ(BoardTotalsLines(&season), c.entries);
    EXPECT_EQ(season, c.season);
    EXPECT_EQ(TakenBoardSequence(GameFiles()), 9u);
    EXPECT_EQ(files.steps() != steps, c.writes);
  }
}

// At every moment board.dat is the whole old file or the whole new one: a rewrite that fails at
// any of its steps, or is cut off there by a crash, leaves one of them whatever a power loss then
// takes. The new file is put in place only once its data is on the disk, even when a step before
// failed. (When its new name is on the disk is the caller's concern: a sequence it took must be,
// before the packet of it exists, which board_side_test.cc shows.)
TEST(BoardTotalsRewriteTest, ARewriteFailedOrCutOffAnywhereLeavesTheWholeOldFileOrTheWholeNew) {
  const PlayerRecord turn = Played("BOB", 3300, 3);
  struct Case {
    const char* what;
    bool board_before;
    std::function<int()> rewrite;
  };
  const Case cases[] = {
      {"a count", true,
       [&] {
         bool changed = false;
         std::uint32_t sequence = 4;
         return CountIntoBoardTotals(GameFiles(), {&turn, 1}, &sequence, changed);
       }},
      {"a new season", true, [] { return StartBoardSeason(GameFiles(), 2); }},
      {"a join", false, [] { return CreateBoardTotals(GameFiles()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prepare = [&](FakeFileSystem& files) {
      testing_support::PutPlayers(files, {Played("ANN", 6000, 4), turn});
      files.AddDirectory("league");
      if (c.board_before) {
        testing_support::PutBoardTotals(files, 1, 4,
                                        {{"ANN", 1200, 2, 6000, 4}, {"BOB", 300, 1, 2300, 2}});
      }
    };
    std::string before, after;
    {
      FakeFileSystem files;
      prepare(files);
      before = files.Get("league/board.dat");
      ASSERT_EQ(c.rewrite(), platform::kDosOk);
      after = files.Get("league/board.dat");
      ASSERT_NE(after, before);
    }
    testing_support::ForEachFailureOrCrash(
        prepare, c.rewrite, [&](FakeFileSystem& files, int, const std::string& what) {
          SCOPED_TRACE(what);
          EXPECT_EQ(files.PutInPlaceUnsynced(), std::vector<std::string>{});
          for (FakeFileSystem::Lost lost : testing_support::kEveryPowerLoss) {
            const std::string left = files.OnDisk("league/board.dat", lost);
            EXPECT_TRUE(left == before || left == after)
                << static_cast<int>(lost) << ": " << left.size() << " bytes";
          }
        });
  }
}

}  // namespace
