// A board's part of a league run cut off at any step: joining, applying the hub's snapshot and
// sending the board's packet each leave files from which the next run ends as one whole run
// would, and never a packet whose sequence number is not on the disk, nor a packet recorded as
// sent that is not.
#include "game/league/board/board_side.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/board_on_fake.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/league_files.h"

namespace {

using testing_support::BoardConfig;
using testing_support::BoardStateRead;
using testing_support::BoardTotalsLines;
using testing_support::FakeFileSystem;
using testing_support::FakeFolder;
using testing_support::PacketsIn;
using testing_support::Played;
using testing_support::SentPacket;

class BoardSideTest : public ::testing::Test {
 protected:
  BoardSideTest() { clock.Set(2026, 12, 10, 12, 0, 0); }

  testing_support::FakeClock clock;
};

// A join cut off at any step, whatever a power loss then takes, is made again whole by the next
// run: board.dat from user.dat with nothing counted, and state.dat naming the board's incarnation.
TEST_F(BoardSideTest, AJoinCutOffAnywhereIsMadeWholeByTheNextRun) {
  auto prepare = [](FakeFileSystem& files) {
    testing_support::PutBoard(files, {Played("ANN", 5000, 3), Played("BOB", 2000, 1)});
  };
  auto join = [] {
    BoardState state;
    String message;
    return PrepareBoard(GameFiles(), state, message) ? 1 : 0;
  };
  testing_support::ForEachFailureOrCrash(
      prepare, join, [](FakeFileSystem& files, int, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(files.PutInPlaceUnsynced(), std::vector<std::string>{});
        BoardState state;
        String message;
        ASSERT_TRUE(PrepareBoard(GameFiles(), state, message)) << message.view();
        EXPECT_NE(state.Incarnation, 0u);
        EXPECT_EQ(BoardStateRead().Incarnation, state.Incarnation);
        EXPECT_EQ(BoardTotalsLines(),
                  (std::vector<std::string>{"ANN 0 0 5000 3", "BOB 0 0 2000 1"}));
      });
}

// The hub's snapshot 5 begins season 2. Applying it, cut off at any step, never loses it: it is
// applied, or still there to be applied; and the next run ends as one whole run does, the season
// begun once (the points of season 1 gone, the bases kept) and nothing left to apply.
TEST_F(BoardSideTest, ASnapshotAppliedAndCutOffAnywhereIsNeverLostAndTheNextRunEndsItWhole) {
  const std::string snapshot = testing_support::SnapshotBytes(*testing_support::HubView(5, 2));
  auto prepare = [&](FakeFileSystem& files) {
    testing_support::PutJoinedBoard(files);
    files.Put("/in/00000005.qls", snapshot);
  };
  auto apply = [] {
    BoardState state = BoardStateRead();
    String message;
    return ApplyArrivedSnapshots(GameFiles(), *BoardConfig(), state, nullptr, message) ? 1 : 0;
  };
  auto waiting = [](FakeFileSystem& files) {
    return FakeFolder(files, "/in").size() + FakeFolder(files, "league/work").size();
  };
  testing_support::ForEachFailureOrCrash(
      prepare, apply, [&](FakeFileSystem& files, int, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(files.PutInPlaceUnsynced(), std::vector<std::string>{});
        EXPECT_TRUE(BoardStateRead().HubSequence == 5 || waiting(files) == 1)
            << "the snapshot is lost";
        BoardState state = BoardStateRead();
        String message;
        ASSERT_TRUE(ApplyArrivedSnapshots(GameFiles(), *BoardConfig(), state, nullptr, message))
            << message.view();
        EXPECT_EQ(BoardStateRead().HubSequence, 5u);
        EXPECT_EQ(BoardStateRead().Season, 2u);
        std::uint32_t season = 0;
        EXPECT_EQ(BoardTotalsLines(&season),
                  (std::vector<std::string>{"ANN 0 0 6000 4", "BOB 0 0 2000 1"}));
        EXPECT_EQ(season, 2u);
        EXPECT_EQ(files.Get("league/view.dat"), snapshot);
        EXPECT_EQ(waiting(files), 0u);
        EXPECT_EQ(FakeFolder(files, "league/bad"), std::vector<std::string>{});
      });
}

// The board's packet, sent and cut off at any step, its sequence number recorded in state.dat
// first or taken in board.dat by the count just before (as a turn's save does): a packet exists
// only once its sequence is on the disk, and state.dat records a packet as queued only once it is
// in the filebox. The next run's send then leaves the filebox holding the board's totals under
// the sequence that state.dat records as queued.
TEST_F(BoardSideTest,
       APacketSentAndCutOffAnywhereHasItsSequenceOnTheDiskAndIsRecordedOnlyOnceItIsThere) {
  struct Case {
    const char* what;
    bool counted;  // ANN played a turn, counted into board.dat just before
    std::vector<std::string> players;
  };
  const Case cases[] = {
      {"the sequence recorded in state.dat", false, {"ANN 1200 2"}},
      {"the sequence taken in board.dat", true, {"ANN 1800 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto prepare = [&](FakeFileSystem& files) {
      testing_support::PutJoinedBoard(files);
      testing_support::PutPlayers(files, {Played("ANN", 6600, 5), Played("BOB", 2000, 1)});
    };
    auto send = [&] {
      BoardState state = BoardStateRead();
      std::uint32_t sequence = state.Sequence;
      bool changed = false;
      if (c.counted) {
        const PlayerRecord turn = Played("ANN", 6600, 5);
        if (CountIntoBoardTotals(GameFiles(), {&turn, 1}, &sequence, changed) != platform::kDosOk) {
          return 0;
        }
      }
      String message;
      bool sent = false;
      return SendBoardPacket(GameFiles(), *BoardConfig(), state, sent, message,
                             changed ? sequence : 0) &&
                     sent
                 ? 1
                 : 0;
    };
    testing_support::ForEachFailureOrCrash(
        prepare, send, [&](FakeFileSystem& files, int, const std::string& what) {
          SCOPED_TRACE(what);
          EXPECT_EQ(files.PutInPlaceUnsynced(), std::vector<std::string>{});
          const BoardState left = BoardStateRead();
          const std::uint32_t last = std::max(left.Sequence, TakenBoardSequence(GameFiles()));
          const std::vector<SentPacket> box = PacketsIn(files, "/box");
          for (const SentPacket& packet : box) {
            EXPECT_LE(packet.sequence, last) << "a packet of a sequence not on the disk";
          }
          if (left.Queued != 0) {
            EXPECT_TRUE(std::any_of(box.begin(), box.end(),
                                    [&](const SentPacket& p) { return p.sequence >= left.Queued; }))
                << "packet " << left.Queued << " recorded as queued is not in the filebox";
          }
          if (c.counted) {
            const PlayerRecord turn = Played("ANN", 6600, 5);
            bool changed = false;
            ASSERT_EQ(CountIntoBoardTotals(GameFiles(), {&turn, 1}, nullptr, changed),
                      platform::kDosOk);
          }
          BoardState state = left;
          String message;
          bool sent = false;
          ASSERT_TRUE(SendBoardPacket(GameFiles(), *BoardConfig(), state, sent, message))
              << message.view();
          const std::vector<SentPacket> now = PacketsIn(files, "/box");
          ASSERT_EQ(now.size(), 1u);
          EXPECT_EQ(now[0].players, c.players);
          EXPECT_EQ(now[0].season, 1u);
          EXPECT_EQ(now[0].sequence, BoardStateRead().Queued);
          EXPECT_EQ(BoardStateRead().Sequence, BoardStateRead().Queued);
        });
  }
}

// A send whose packet would hold what the last one that reached the mailer held touches nothing;
// one after a count sends the new totals under the next sequence.
TEST_F(BoardSideTest, ASendWithNothingNewTouchesNothingAndOneAfterACountSendsTheNextPacket) {
  FakeFileSystem files;
  testing_support::PutJoinedBoard(files);
  const std::unique_ptr<LeagueConfig> config = BoardConfig();
  BoardState state = BoardStateRead();
  String message;
  bool sent = false;
  ASSERT_TRUE(SendBoardPacket(GameFiles(), *config, state, sent, message)) << message.view();
  ASSERT_TRUE(sent);
  const int steps = files.steps();
  ASSERT_TRUE(SendBoardPacket(GameFiles(), *config, state, sent, message)) << message.view();
  EXPECT_FALSE(sent);
  EXPECT_EQ(files.steps(), steps) << files.log.back();

  const PlayerRecord turn = Played("BOB", 3000, 2);
  bool changed = false;
  std::uint32_t taken = state.Sequence;
  ASSERT_EQ(CountIntoBoardTotals(GameFiles(), {&turn, 1}, &taken, changed), platform::kDosOk);
  ASSERT_TRUE(SendBoardPacket(GameFiles(), *config, state, sent, message, taken)) << message.view();
  EXPECT_TRUE(sent);
  const std::vector<SentPacket> box = PacketsIn(files, "/box");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].sequence, 2u);
  EXPECT_EQ(box[0].players, (std::vector<std::string>{"ANN 1200 2", "BOB 1000 1"}));
  EXPECT_EQ(BoardStateRead().Queued, 2u);
}

}  // namespace
