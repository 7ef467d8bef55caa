// The sysop's toss on a board: every player counted at once, after the snapshots that arrived,
// and the packet sent.
#include "game/league/board/board_toss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/board_on_fake.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/league_files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BoardStateRead;
using testing_support::BoardTotalsLines;
using testing_support::FakeFileSystem;
using testing_support::PacketsIn;
using testing_support::Played;

// Every user.dat record is counted into board.dat: a player board.dat lacks with all its points
// (it came to the game after the board joined). The file is rewritten by points when anything
// changed, and keeps the sequence it had taken; otherwise it is not written.
TEST(BoardTossTest, ARecountCountsEveryPlayerAndRewritesBoardDatOnlyWhenAnythingChanged) {
  struct Case {
    const char* what;
    bool board;  // board.dat holds ANN 1200 2 6000 4 and BOB 300 1 2300 2, its sequence 7 taken
    std::vector<PlayerRecord> players;
    std::vector<std::string> totals;
    bool changed;
  };
  const Case cases[] = {
      {"nothing gained",
       true,
       {Played("ANN", 6000, 4), Played("BOB", 2300, 2)},
       {"ANN 1200 2 6000 4", "BOB 300 1 2300 2"},
       false},
      {"a gain that moves its player up",
       true,
       {Played("ANN", 6000, 4), Played("BOB", 3500, 3)},
       {"BOB 1500 2 3500 3", "ANN 1200 2 6000 4"},
       true},
      {"a player board.dat lacks",
       true,
       {Played("ANN", 6000, 4), Played("BOB", 2300, 2), Played("CAT", 2000, 1)},
       {"CAT 2000 1 2000 1", "ANN 1200 2 6000 4", "BOB 300 1 2300 2"},
       true},
      {"no user.dat", true, {}, {"ANN 1200 2 6000 4", "BOB 300 1 2300 2"}, false},
      {"no board.dat: made from user.dat, nothing counted",
       false,
       {Played("ANN", 6000, 4)},
       {"ANN 0 0 6000 4"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.AddDirectory("league");
    if (!c.players.empty()) testing_support::PutPlayers(files, c.players);
    if (c.board)
      testing_support::PutBoardTotals(files, 1, 7,
                                      {{"ANN", 1200, 2, 6000, 4}, {"BOB", 300, 1, 2300, 2}});
    const int steps = files.steps();
    bool changed = !c.changed;
    ASSERT_EQ(RecountBoardTotals(GameFiles(), changed), platform::kDosOk);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(BoardTotalsLines(), c.totals);
    if (c.board) {
      EXPECT_EQ(TakenBoardSequence(GameFiles()), 7u);
      EXPECT_EQ(files.steps() != steps, c.changed);
    }
  }
}

class BoardTossRunTest : public ::testing::Test {
 protected:
  BoardTossRunTest() { clock.Set(2026, 12, 10, 12, 0, 0); }

  // The joined board of season 1 (PutJoinedBoard), ANN having played a turn that no door
  // counted, and the hub's snapshot 5, of season 2, arrived.
  static void Prepare(FakeFileSystem& files) {
    testing_support::PutJoinedBoard(files);
    testing_support::PutPlayers(files, {Played("ANN", 6600, 5), Played("BOB", 2000, 1)});
    files.Put("/in/00000005.qls", testing_support::SnapshotBytes(*testing_support::HubView(5, 2)));
  }

  testing_support::TempDir host;  // the game's lock file is a real one
  testing_support::FakeClock clock;
  testing_support::FakeMessages messages;
};

// The season the snapshot begins is begun before the turn is counted, so the turn counts in it;
// the packet carries it. A toss after it with nothing new writes nothing.
TEST_F(BoardTossRunTest, ATossBeginsTheNewSeasonBeforeItCountsAndSendsThePacket) {
  FakeFileSystem files;
  Prepare(files);
  BoardRunReport report;
  String message;
  ASSERT_TRUE(RunBoardToss(GameFiles(), *testing_support::BoardConfig(), report, message))
      << message.view();
  EXPECT_TRUE(report.Counted);
  EXPECT_TRUE(report.PacketSent);
  EXPECT_EQ(report.State.HubSequence, 5u);
  std::uint32_t season = 0;
  EXPECT_EQ(BoardTotalsLines(&season),
            (std::vector<std::string>{"ANN 600 1 6600 5", "BOB 0 0 2000 1"}));
  EXPECT_EQ(season, 2u);
  const std::vector<testing_support::SentPacket> box = PacketsIn(files, "/box");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].season, 2u);
  EXPECT_EQ(box[0].players, std::vector<std::string>{"ANN 600 1"});
  EXPECT_EQ(box[0].sequence, BoardStateRead().Queued);

  const int steps = files.steps();
  ASSERT_TRUE(RunBoardToss(GameFiles(), *testing_support::BoardConfig(), report, message))
      << message.view();
  EXPECT_FALSE(report.Counted);
  EXPECT_FALSE(report.PacketSent);
  EXPECT_EQ(files.steps(), steps) << files.log.back();
}

// Snapshots that cannot be claimed fail the toss, but not its count nor its packet: the turns
// the doors left uncounted still reach the hub.
TEST_F(BoardTossRunTest, ATossWhoseSnapshotsFailStillCountsAndSends) {
  FakeFileSystem files;
  Prepare(files);
  std::string config = files.Get("league.cfg");
  config.replace(config.find("inbound /in\n"), 12, "inbound /gone\n");
  files.Put("league.cfg", config);
  BoardRunReport report;
  String message;
  EXPECT_FALSE(RunBoardToss(GameFiles(), *testing_support::BoardConfig(), report, message));
  EXPECT_NE(message.view().find("/gone"), std::string_view::npos) << message.view();
  EXPECT_TRUE(report.Counted);
  EXPECT_TRUE(report.PacketSent);
  EXPECT_EQ(BoardTotalsLines(), (std::vector<std::string>{"ANN 1800 3 6600 5", "BOB 0 0 2000 1"}));
  ASSERT_EQ(PacketsIn(files, "/box").size(), 1u);
  EXPECT_EQ(PacketsIn(files, "/box")[0].players, std::vector<std::string>{"ANN 1800 3"});
}

// The first toss of a board joins it and sends its packet, empty, so that the hub learns of it.
// Cut off at any step, whatever a power loss then takes, it leaves no packet but one of the
// incarnation and a sequence that are on the disk; and the next toss ends as one whole toss does.
TEST_F(BoardTossRunTest,
       AFirstTossCutOffAnywhereLeavesNoPacketOfAnIncarnationOrSequenceNotOnTheDisk) {
  auto prepare = [](FakeFileSystem& files) {
    testing_support::PutBoard(files, {Played("ANN", 6000, 4)});
  };
  auto toss = [] {
    BoardRunReport report;
    String message;
    return RunBoardToss(GameFiles(), *testing_support::BoardConfig(), report, message) ? 1 : 0;
  };
  testing_support::ForEachFailureOrCrash(
      prepare, toss, [](FakeFileSystem& files, int, const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(files.PutInPlaceUnsynced(), std::vector<std::string>{});
        const BoardState left = BoardStateRead();
        for (const testing_support::SentPacket& packet : PacketsIn(files, "/box")) {
          EXPECT_EQ(packet.incarnation, left.Incarnation)
              << "a packet of an incarnation not on the disk";
          EXPECT_LE(packet.sequence, std::max(left.Sequence, TakenBoardSequence(GameFiles())));
        }
        BoardRunReport report;
        String message;
        ASSERT_TRUE(RunBoardToss(GameFiles(), *testing_support::BoardConfig(), report, message))
            << message.view();
        EXPECT_EQ(BoardTotalsLines(), std::vector<std::string>{"ANN 0 0 6000 4"});
        const std::vector<testing_support::SentPacket> box = PacketsIn(files, "/box");
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0].players, std::vector<std::string>{});
        EXPECT_EQ(box[0].incarnation, BoardStateRead().Incarnation);
        EXPECT_EQ(box[0].sequence, BoardStateRead().Queued);
      });
}

}  // namespace
