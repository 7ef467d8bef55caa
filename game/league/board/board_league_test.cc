#include "game/league/board/board_league.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/league/board/board_side.h"
#include "game/league/board/board_state.h"
#include "game/league/board/board_totals.h"
#include "game/league/league_config.h"
#include "game/league/wire/crc32.h"
#include "game/league/wire/league_packet.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "tests/support/board_on_fake.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"
#include "tests/support/league_files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BadPackets;
using testing_support::DecodeSent;
using testing_support::FakeFolder;
using testing_support::FolderNames;
using testing_support::GameDirectory;
using testing_support::HubView;
using testing_support::Played;
using testing_support::ReadHostFile;
using testing_support::SentPacket;
using testing_support::SnapshotBytes;
using testing_support::WriteHostFile;

// ---------------------------------------------------------------------------------------------

struct CountCase {
  const char* what;
  BoardEntry entry;  // name unused
  std::int32_t score;
  std::int16_t days;
  BoardEntry counted;
  bool changed;
};

TEST(BoardTotalsTest, ARecordCountsWhatItGainedSinceItWasLastCounted) {
  const CountCase cases[] = {
      {"a player new to the league", {"", 0, 0, 0, 0}, 3000, 2, {"", 3000, 2, 3000, 2}, true},
      {"a turn", {"", 3000, 2, 3000, 2}, 4200, 3, {"", 4200, 3, 4200, 3}, true},
      {"nothing new", {"", 4200, 3, 4200, 3}, 4200, 3, {"", 4200, 3, 4200, 3}, false},
      {"the first turn after joining", {"", 0, 0, 5000, 3}, 5600, 4, {"", 600, 1, 5600, 4}, true},
      {"the local game began again", {"", 4200, 3, 4200, 3}, 1000, 1, {"", 5200, 4, 1000, 1}, true},
      {"began again and played more days", {"", 4200, 3, 4200, 3}, 100, 5, {"", 4300, 8, 100, 5}, true},
      {"began again, its score as high as before", {"", 4200, 3, 4200, 3}, 4200, 1, {"", 8400, 4, 4200, 1}, true},
      {"points stop at the largest", {"", 2147483000, 10, 0, 0}, 5000, 11, {"", 2147483647, 21, 5000, 11}, true},
      {"turns stop at the largest", {"", 10, 32760, 0, 0}, 10, 30, {"", 20, 32767, 10, 30}, true},
  };
  for (const CountCase& count : cases) {
    SCOPED_TRACE(count.what);
    BoardEntry entry = count.entry;
    EXPECT_EQ(CountPlayerRecord(entry, Played("ANN", count.score, count.days)), count.changed);
    EXPECT_EQ(entry.Points, count.counted.Points);
    EXPECT_EQ(entry.Turns, count.counted.Turns);
    EXPECT_EQ(entry.BaseScore, count.counted.BaseScore);
    EXPECT_EQ(entry.BaseDays, count.counted.BaseDays);
  }
}

// ---------------------------------------------------------------------------------------------

std::vector<std::uint32_t> bulletins_written;
void RecordBulletins(const GameFiles&, const LeagueConfig&, const LeagueView& view) {
  bulletins_written.push_back(view.HubSequence);
}

// board.dat's entries as "NAME points turns basescore basedays", in their order.
std::vector<std::string> Totals(std::uint32_t* season = nullptr) {
  return testing_support::BoardTotalsLines(season);
}

BoardState State() {
  BoardState state;
  String message;
  EXPECT_EQ(ReadBoardState(GameFiles(), state, message), BoardStateStatus::kRead) << message.view();
  return state;
}

// A board, B1 at 21:1/101, of the league QZL whose hub is 21:1/100; its packets go to a filebox.
class BoardLeagueTest : public ::testing::Test {
 protected:
  BoardLeagueTest() {
    clock.Set(2026, 12, 10, 12, 0, 0);
    testing_support::MakeHostDirectory(Path("in"));
    testing_support::MakeHostDirectory(Path("box"));
    WriteConfig("filebox " + Path("box") + "\n");
    SetLeagueBulletinWriter(RecordBulletins);
    bulletins_written.clear();
  }
  ~BoardLeagueTest() override { SetLeagueBulletinWriter(nullptr); }

  std::string Path(const std::string& name) const { return dir.path().string() + "/" + name; }

  void WriteConfig(const std::string& transport) const {
    testing_support::WriteLeagueConfig(Path("league.cfg"),
                                       "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\ninbound " +
                                           Path("in") + "\nsecret " + testing_support::SecretText("B1") + "\n" + transport);
  }

  // A turn's save, and the league's count right after it.
  void Turn(const PlayerRecord& record) const {
    SavePlayer(GameFiles(), record);
    league->TurnSaved(GameFiles(), record);
  }

  // The one packet waiting in the filebox.
  SentPacket Sent() const {
    const std::vector<std::string> names = FolderNames(Path("box"));
    EXPECT_EQ(names.size(), 1u);
    return names.size() == 1 ? DecodeSent(ReadHostFile(Path("box/" + names[0]))) : SentPacket{};
  }

  void Deliver(const std::string& name, const LeagueView& view) const {
    WriteHostFile(Path("in/" + name), SnapshotBytes(view));
  }

  testing_support::FakeClock clock;
  GameDirectory dir;
  testing_support::FakeMessages messages;
  const std::unique_ptr<BoardLeague> league = std::make_unique<BoardLeague>();
};

TEST_F(BoardLeagueTest, WithoutLeagueCfgNothingOfTheLeagueExists) {
  std::filesystem::remove(Path("league.cfg"));
  dir.WritePlayers({});
  league->Start(GameFiles());
  EXPECT_FALSE(league->On());
  EXPECT_EQ(league->View(), nullptr);
  Turn(Played("ANN", 1000, 1));
  EXPECT_FALSE(dir.Exists("league"));
  EXPECT_EQ(messages.messages, std::vector<std::string>{});
}

TEST_F(BoardLeagueTest, AWrongLeagueCfgIsToldToTheSysopAndTheGamePlaysOn) {
  testing_support::WriteLeagueConfig(Path("league.cfg"), "league QZL\naddress 21:1/x\n");
  dir.WritePlayers({});
  league->Start(GameFiles());
  EXPECT_FALSE(league->On());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], "\xFE League: league.cfg line 2: address: expected Z:N/F[.P][@domain], got '21:1/x'\r\n");
  Turn(Played("ANN", 1000, 1));
  EXPECT_FALSE(dir.Exists("league"));
}

TEST_F(BoardLeagueTest, TurnsCountFromWhereTheBoardJoinedAndEachSaveSendsOnePacket) {
  dir.WritePlayers({Played("ANN", 5000, 3), Played("BOB", 2000, 1)});
  league->Start(GameFiles());
  ASSERT_TRUE(league->On());
  EXPECT_EQ(Totals(), (std::vector<std::string>{"ANN 0 0 5000 3", "BOB 0 0 2000 1"}));
  EXPECT_EQ(FolderNames(Path("box")), std::vector<std::string>{});

  Turn(Played("BOB", 3200, 2));
  EXPECT_EQ(Totals(), (std::vector<std::string>{"BOB 1200 1 3200 2", "ANN 0 0 5000 3"}));
  SentPacket sent = Sent();
  EXPECT_EQ(sent.sequence, 1u);
  EXPECT_EQ(sent.season, 0u);
  EXPECT_EQ(sent.players, std::vector<std::string>{"BOB 1200 1"});

  // A new player counts whole; the packet before gives way to the next.
  Turn(Played("CAT", 5600, 1));
  Turn(Played("ANN", 5600, 4));
  EXPECT_EQ(Totals(), (std::vector<std::string>{"CAT 5600 1 5600 1", "BOB 1200 1 3200 2", "ANN 600 1 5600 4"}));
  sent = Sent();
  EXPECT_EQ(sent.sequence, 3u);
  EXPECT_EQ(sent.players, (std::vector<std::string>{"CAT 5600 1", "BOB 1200 1", "ANN 600 1"}));
  EXPECT_EQ(State().Sequence, 3u);
  EXPECT_EQ(State().Queued, 3u);

  // One save of several nodes' turns counts every one of them and sends one packet.
  const PlayerRecord saved_at_once[] = {Played("BOB", 4000, 3), Played("DAN", 1000, 1)};
  SavePlayers(GameFiles(), saved_at_once, 2);
  league->TurnsSaved(GameFiles(), saved_at_once, 2);
  sent = Sent();
  EXPECT_EQ(sent.sequence, 4u);
  EXPECT_EQ(sent.players, (std::vector<std::string>{"CAT 5600 1", "BOB 2000 2", "DAN 1000 1", "ANN 600 1"}));
  EXPECT_EQ(State().Queued, 4u);
}

TEST_F(BoardLeagueTest, CountingGoesOnWhenTheLocalGameBeginsAgain) {
  dir.WritePlayers({Played("ANN", 5000, 3), Played("BOB", 2000, 1)});
  league->Start(GameFiles());
  Turn(Played("ANN", 6000, 4));
  // The local game ended: its players begin again from nothing, the league's season goes on.
  dir.WritePlayers({});
  Turn(Played("ANN", 1200, 1));
  Turn(Played("BOB", 5000, 1));
  Turn(Played("ANN", 2400, 2));
  EXPECT_EQ(Totals(), (std::vector<std::string>{"BOB 5000 1 5000 1", "ANN 3400 3 2400 2"}));
  EXPECT_EQ(Sent().players, (std::vector<std::string>{"BOB 5000 1", "ANN 3400 3"}));
}

TEST_F(BoardLeagueTest, TheNewestSnapshotThatArrivedIsAppliedAndTheRestDroppedOrPutAside) {
  dir.WritePlayers({});
  Deliver("00000003.qls", *HubView(3, 1));
  Deliver("00000005.qls", *HubView(5, 1));
  Deliver("00000004.qls", *HubView(4, 1));
  std::string damaged = SnapshotBytes(*HubView(9, 1));
  damaged[20] ^= 1;
  WriteHostFile(Path("in/damaged0.qls"), damaged);
  std::unique_ptr<LeagueView> other = HubView(9, 1);
  other->HubAddress = "21:1/999";
  Deliver("otherhub.qls", *other);
  other = HubView(9, 1);
  other->Tag = "XYZ";
  Deliver("otherlge.qls", *other);
  testing_support::MakeHostDirectory(Path("in/folder00.qls"));
  // Another member's copy of snapshot 9, sealed under its own secret: B1 must not take it.
  WriteHostFile(Path("in/forged00.qls"), SnapshotBytes(*HubView(9, 1), "B2"));

  league->Start(GameFiles());
  ASSERT_NE(league->View(), nullptr);
  EXPECT_EQ(league->View()->HubSequence, 5u);
  EXPECT_EQ(dir.Read("league/view.dat"), SnapshotBytes(*HubView(5, 1)));
  EXPECT_EQ(State().HubSequence, 5u);
  EXPECT_EQ(State().Season, 1u);
  EXPECT_EQ(State().Arrival, 1'796'904'000);  // 2026-12-10 12:00
  EXPECT_EQ(bulletins_written, std::vector<std::uint32_t>{5});
  EXPECT_EQ(FolderNames(Path("in")), std::vector<std::string>{});
  EXPECT_EQ(FolderNames(Path("league/work")), std::vector<std::string>{});
  EXPECT_EQ(BadPackets(dir.path().string()), (std::map<std::string, std::string>{
                                                 {"damaged0.qls", "bad CRC"},
                                                 {"folder00.qls", "not a regular file"},
                                                 {"forged00.qls", "MAC does not match this board's secret"},
                                                 {"otherhub.qls", "not from the hub: 21:1/999"},
                                                 {"otherlge.qls", "league 'XYZ' is not this league"},
                                             }));

  // Older ones, and the same again, change nothing; a newer one is applied.
  Deliver("00000002.qls", *HubView(2, 1));
  Deliver("00000005.qls", *HubView(5, 1));
  league->Start(GameFiles());
  EXPECT_EQ(league->View()->HubSequence, 5u);
  EXPECT_EQ(bulletins_written, std::vector<std::uint32_t>{5});
  EXPECT_EQ(FolderNames(Path("in")), std::vector<std::string>{});
  Deliver("00000006.qls", *HubView(6, 1));
  league->Start(GameFiles());
  EXPECT_EQ(league->View()->HubSequence, 6u);
  EXPECT_EQ(bulletins_written, (std::vector<std::uint32_t>{5, 6}));
}

// A league is the value that started it: another value, the session's among them, stays off and
// shows nothing, and starting that one leaves this one as it was.
TEST_F(BoardLeagueTest, ALeagueIsItsOwnValueAndNotTheSessions) {
  dir.WritePlayers({});
  Deliver("00000003.qls", *HubView(3, 1));
  league->Start(GameFiles());
  ASSERT_TRUE(league->On());
  ASSERT_NE(league->View(), nullptr);

  const auto other = std::make_unique<BoardLeague>();
  EXPECT_FALSE(other->On());
  EXPECT_EQ(other->View(), nullptr);
  EXPECT_FALSE(Game().League.On());
  EXPECT_EQ(Game().League.View(), nullptr);

  std::filesystem::remove(Path("league.cfg"));
  other->Start(GameFiles());
  EXPECT_FALSE(other->On());
  EXPECT_TRUE(league->On());
  EXPECT_EQ(league->View()->HubSequence, 3u);
}

TEST_F(BoardLeagueTest, ANewSeasonZeroesThePointsAndKeepsTheBases) {
  dir.WritePlayers({Played("ANN", 5000, 3)});
  league->Start(GameFiles());
  Turn(Played("ANN", 6000, 4));
  std::uint32_t season = 99;
  // The first snapshot: the board joined during season 1, and its points are of season 1.
  Deliver("00000001.qls", *HubView(1, 1));
  league->Start(GameFiles());
  EXPECT_EQ(Totals(&season), std::vector<std::string>{"ANN 1000 1 6000 4"});
  EXPECT_EQ(season, 1u);
  Turn(Played("ANN", 7000, 5));
  EXPECT_EQ(Sent().season, 1u);
  EXPECT_EQ(Sent().players, std::vector<std::string>{"ANN 2000 2"});

  Deliver("00000002.qls", *HubView(2, 2));
  league->Start(GameFiles());
  EXPECT_EQ(Totals(&season), std::vector<std::string>{"ANN 0 0 7000 5"});
  EXPECT_EQ(season, 2u);
  Turn(Played("ANN", 8000, 6));
  EXPECT_EQ(Sent().season, 2u);
  EXPECT_EQ(Sent().players, std::vector<std::string>{"ANN 1000 1"});
  // Another snapshot of the same season begins nothing.
  Deliver("00000003.qls", *HubView(3, 2));
  league->Start(GameFiles());
  EXPECT_EQ(Totals(), std::vector<std::string>{"ANN 1000 1 8000 6"});
}

TEST_F(BoardLeagueTest, APacketWaitsInTheSpoolWhileTheMailerHoldsTheHubsBusyFlag) {
  testing_support::MakeHostDirectory(Path("out"));
  testing_support::MakeHostDirectory(Path("spool"));
  WriteConfig("outbound " + Path("out") + "\nspool " + Path("spool") + "\n");
  dir.WritePlayers({});
  league->Start(GameFiles());
  WriteHostFile(Path("out/00010064.bsy"), "binkd\n");
  Turn(Played("ANN", 1000, 1));
  const std::vector<std::string> waiting = FolderNames(Path("spool"));
  EXPECT_EQ(waiting.size(), 1u);
  EXPECT_EQ(FolderNames(Path("out")), std::vector<std::string>{"00010064.bsy"});
  EXPECT_EQ(State().Sequence, 1u);
  EXPECT_EQ(State().Queued, 0u);

  std::filesystem::remove(Path("out/00010064.bsy"));
  Turn(Played("ANN", 2000, 2));
  const std::vector<std::string> queued = FolderNames(Path("spool"));
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_NE(queued, waiting);
  EXPECT_EQ(ReadHostFile(Path("out/00010064.clo")), "^" + Path("spool/" + queued[0]) + "\n");
  EXPECT_EQ(DecodeSent(ReadHostFile(Path("spool/" + queued[0]))).players, std::vector<std::string>{"ANN 2000 2"});
  EXPECT_EQ(State().Queued, 2u);
}

// ---------------------------------------------------------------------------------------------

// The files of a board of the league QZL on the fake, its user.dat holding `players`, joined.
void JoinOnFake(testing_support::FakeFileSystem& files, BoardLeague& league, const std::vector<PlayerRecord>& players) {
  testing_support::PutBoard(files, players);
  league.Start(GameFiles());
}

// queued.dat, which records the packet that reached the mailer in one write without a sync, stops
// the same totals going again only when it is whole, of this board's incarnation, and written
// since the hub last began again; a record that a power loss tore, or any other, costs no more than
// the packet sent once more.
TEST_F(BoardLeagueTest, OnlyAWholeQueuedRecordOfThisBoardStopsTheSameTotalsGoingAgain) {
  const auto rewrite = [this](const std::function<void(std::string&)>& change) {
    std::string record = dir.Read("league/queued.dat");
    ASSERT_EQ(record.size(), 24u);
    change(record);
    WriteHostFile(Path("league/queued.dat"), record);
  };
  const auto check = [](std::string& record) {
    const std::uint32_t crc = Crc32(std::string_view(record).substr(0, 20));
    for (int i = 0; i < 4; ++i) record[static_cast<std::size_t>(20 + i)] = static_cast<char>(crc >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void()> after_turn;
    std::uint32_t next_sequence;  // of the packet in the filebox after the same save again
  };
  const Case cases[] = {
      {"as the turn wrote it", [] {}, 1},
      {"its check torn", [&] { rewrite([](std::string& r) { r[22] ^= 0x10; }); }, 2},
      {"of an earlier incarnation of the board", [&] { rewrite([&](std::string& r) { r[4] ^= 1; check(r); }); }, 2},
      {"written before the hub began again",
       [this] {
         LeagueConfig config;
         String message;
         ASSERT_EQ(ReadLeagueConfig(GameFiles(), config, message), LeagueConfigStatus::kOn);
         BoardState state = State();
         std::unique_ptr<LeagueView> view = HubView(1, 1);
         view->HubIncarnation ^= 1;
         view->HubBegun += 3600;
         const std::string bytes = SnapshotBytes(*view);
         // Applied, and the run cut off before it sent the totals again.
         ASSERT_TRUE(ApplySnapshot(GameFiles(), config, state,
                                   {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, *view, message))
             << message.view();
         EXPECT_EQ(State().Queued, 0u);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("league"));  // the board joins anew: a new incarnation
    dir.WritePlayers({Played("ANN", 5000, 3)});
    Deliver("00000001.qls", *HubView(1, 1));
    league->Start(GameFiles());
    const PlayerRecord turn = Played("ANN", 6000, 4);
    Turn(turn);
    ASSERT_EQ(Sent().sequence, 1u);
    ASSERT_EQ(State().Queued, 1u);
    c.after_turn();
    league->TurnSaved(GameFiles(), turn);  // counts nothing new
    EXPECT_EQ(Sent().sequence, c.next_sequence);
    EXPECT_EQ(Sent().players, std::vector<std::string>{"ANN 1000 1"});
    EXPECT_EQ(State().Queued, c.next_sequence);
  }
}

// One save that carries several nodes' turns rewrites board.dat once, and state.dat not at all, and
// leaves board.dat's entries as saving the turns one at a time would: every gain counted, a name
// given twice counted again only for what it gained, and of equal points the entry that moved
// later after.
TEST(BoardLeagueSaveTest, ASaveOfSeveralTurnsRewritesTheBoardsFilesOnce) {
  const auto league = std::make_unique<BoardLeague>();
  testing_support::TempDir host;  // the game's lock file is a real one
  testing_support::FakeClock clock;
  testing_support::FakeMessages messages;
  const std::vector<PlayerRecord> players = {Played("ANN", 5000, 3), Played("BOB", 2000, 1), Played("CAT", 1000, 1),
                                             Played("DAN", 3000, 2)};
  const PlayerRecord save[] = {Played("DAN", 4000, 3), Played("BOB", 3000, 2), Played("EVE", 1000, 1),
                               Played("CAT", 1000, 1), Played("DAN", 4000, 3), Played("ANN", 5500, 4)};
  std::string one_at_a_time;
  {
    testing_support::FakeFileSystem files;
    JoinOnFake(files, *league, players);
    for (const PlayerRecord& turn : save) {
      SavePlayer(GameFiles(), turn);
      league->TurnSaved(GameFiles(), turn);
    }
    one_at_a_time = files.Get("league/board.dat");
  }
  {
    testing_support::FakeFileSystem files;
    JoinOnFake(files, *league, players);
    SavePlayers(GameFiles(), save, static_cast<int>(std::size(save)));
    files.log.clear();
    league->TurnsSaved(GameFiles(), save, static_cast<int>(std::size(save)));

    EXPECT_EQ(files.Logged("exchange league/board.tmp league/board.dat").size(), 1u);
    // Of the board's files only board.dat is brought to the disk, with its folder; the packet's
    // place with the mailer is one write of queued.dat.
    EXPECT_EQ(files.Logged("sync league"), std::vector<std::string>{"sync league/board.tmp"});
    EXPECT_EQ(files.Logged("syncdir league"), std::vector<std::string>{"syncdir league"});
    EXPECT_EQ(files.Logged("open league/state.tmp"), std::vector<std::string>{});
    EXPECT_EQ(files.Logged("write league/queued.dat"), std::vector<std::string>{"write league/queued.dat 24"});
    EXPECT_EQ(Totals(), (std::vector<std::string>{"DAN 1000 1 4000 3", "BOB 1000 1 3000 2", "EVE 1000 1 1000 1",
                                                  "ANN 500 1 5500 4", "CAT 0 0 1000 1"}));
    // The header's sequence taken differs: one save against one a turn.
    EXPECT_EQ(files.Get("league/board.dat").substr(kBoardHeaderSize), one_at_a_time.substr(kBoardHeaderSize));
    const std::vector<std::string> sent = FakeFolder(files, "/box");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(DecodeSent(files.Get("/box/" + sent[0])).players,
              (std::vector<std::string>{"DAN 1000 1", "BOB 1000 1", "EVE 1000 1", "ANN 500 1"}));
  }
}

// board.dat's rewrite writes over the board.dat before the last, left as board.tmp, in place:
// what that file, or a longer one left there, held past the new entries is gone.
TEST(BoardLeagueSaveTest, ARewriteInPlaceOfTheTemporaryLeavesNothingOfWhatItHeld) {
  const auto league = std::make_unique<BoardLeague>();
  testing_support::TempDir host;
  testing_support::FakeClock clock;
  testing_support::FakeMessages messages;
  testing_support::FakeFileSystem files;
  JoinOnFake(files, *league, {Played("ANN", 5000, 3), Played("BOB", 2000, 1)});
  SavePlayer(GameFiles(), Played("ANN", 6000, 4));
  league->TurnSaved(GameFiles(), Played("ANN", 6000, 4));
  const std::string joined = files.Get("league/board.tmp");
  ASSERT_EQ(joined.size(), kBoardHeaderSize + 2 * kBoardEntrySize);  // the board.dat of the join
  files.Put("league/board.tmp", joined + std::string(3 * kBoardEntrySize, '\x41'));
  files.log.clear();
  SavePlayer(GameFiles(), Played("BOB", 4000, 2));
  league->TurnSaved(GameFiles(), Played("BOB", 4000, 2));
  EXPECT_EQ(files.Logged("open league/board.tmp"), std::vector<std::string>{"open league/board.tmp readwrite"});
  EXPECT_EQ(files.Get("league/board.dat").size(), kBoardHeaderSize + 2 * kBoardEntrySize);
  EXPECT_EQ(Totals(), (std::vector<std::string>{"BOB 2000 1 4000 2", "ANN 1000 1 6000 4"}));
}

// A packet whose sequence board.dat took reached the mailer, and queued.dat's record of it after it
// failed or was lost to a power loss: the next packet takes a later number, whether its save
// counts something (board.dat takes the number) or nothing (state.dat records it).
TEST(BoardLeagueSaveTest, ASequenceTakenWithTheTotalsIsNeverUsedTwice) {
  const auto league = std::make_unique<BoardLeague>();
  struct Case {
    const char* what;
    bool power_loss;  // else the write of queued.dat fails
    PlayerRecord next;
    std::vector<std::string> players;
  };
  const Case cases[] = {
      {"the next turn counts", false, Played("BOB", 2500, 2), {"ANN 1000 1", "BOB 500 1"}},
      {"the same save again counts nothing", false, Played("ANN", 6000, 4), {"ANN 1000 1"}},
      {"a power loss, then the next turn", true, Played("BOB", 2500, 2), {"ANN 1000 1", "BOB 500 1"}},
      {"a power loss, then the same save again", true, Played("ANN", 6000, 4), {"ANN 1000 1"}},
  };
  testing_support::TempDir host;
  testing_support::FakeClock clock;
  testing_support::FakeMessages messages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::FakeFileSystem files;
    JoinOnFake(files, *league, {Played("ANN", 5000, 3), Played("BOB", 2000, 1)});
    const PlayerRecord first = Played("ANN", 6000, 4);
    SavePlayer(GameFiles(), first);
    if (!c.power_loss) files.FailOpen("league/queued.dat", platform::kDosAccessDenied);
    league->TurnSaved(GameFiles(), first);
    files.ClearFaults();
    if (c.power_loss) files.PowerLoss(testing_support::FakeFileSystem::Lost::kUnsynced);
    std::vector<std::string> sent = FakeFolder(files, "/box");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(DecodeSent(files.Get("/box/" + sent[0])).sequence, 1u);
    EXPECT_EQ(State().Sequence, 0u);

    SavePlayer(GameFiles(), c.next);
    league->TurnSaved(GameFiles(), c.next);
    sent = FakeFolder(files, "/box");
    ASSERT_EQ(sent.size(), 1u);
    const SentPacket packet = DecodeSent(files.Get("/box/" + sent[0]));
    EXPECT_EQ(packet.sequence, 2u);
    EXPECT_EQ(packet.players, c.players);
    EXPECT_EQ(State().Sequence, 2u);
    EXPECT_EQ(State().Queued, 2u);
  }
}

// A board.dat of the version before, whose header holds no sequence, is read whole and rewritten
// in the new form by the next turn.
TEST(BoardLeagueSaveTest, ABoardDatWithoutASequenceIsReadAndCountedInto) {
  const auto league = std::make_unique<BoardLeague>();
  testing_support::TempDir host;
  testing_support::FakeClock clock;
  testing_support::FakeMessages messages;
  {
    testing_support::FakeFileSystem files;
    JoinOnFake(files, *league, {Played("ANN", 5000, 3), Played("BOB", 2000, 1)});
    std::string older("QLB1\x02\0\0\0", 8);  // season 2
    for (const BoardEntry& entry : {BoardEntry{"BOB", 700, 2, 2000, 1}, BoardEntry{"ANN", 0, 0, 5000, 3}}) {
      std::uint8_t bytes[kBoardEntrySize];
      EncodeBoardEntry(entry, bytes);
      older.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    files.Put("league/board.dat", older);
    std::uint32_t season = 0;
    EXPECT_EQ(Totals(&season), (std::vector<std::string>{"BOB 700 2 2000 1", "ANN 0 0 5000 3"}));
    EXPECT_EQ(season, 2u);

    const PlayerRecord turn = Played("ANN", 6000, 4);
    SavePlayer(GameFiles(), turn);
    league->TurnSaved(GameFiles(), turn);
    EXPECT_EQ(Totals(&season), (std::vector<std::string>{"ANN 1000 1 6000 4", "BOB 700 2 2000 1"}));
    EXPECT_EQ(season, 2u);
    EXPECT_EQ(files.Get("league/board.dat").substr(0, 4), "QLB2");
    EXPECT_EQ(TakenBoardSequence(GameFiles()), 1u);
    const std::vector<std::string> sent = FakeFolder(files, "/box");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(DecodeSent(files.Get("/box/" + sent[0])).sequence, 1u);
  }
}

// A write failing at any point of a turn's count and packet leaves every file whole, never a
// packet whose sequence state.dat does not hold, and the next turn's count puts it right without
// counting anything twice.
TEST(BoardLeagueFaultTest, AWriteThatFailsAnywhereLeavesEveryFileWholeAndNothingCountedTwice) {
  const auto league = std::make_unique<BoardLeague>();
  testing_support::TempDir host;  // the game's lock file is a real one
  testing_support::FakeClock clock;
  testing_support::FakeMessages messages;
  testing_support::CatchProgramExit();
  const std::string config = "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\ninbound /in\nfilebox /box\n"
                             "secret " + testing_support::SecretText("B1") + "\n";
  std::string before_board;
  for (int fault = 1;; ++fault) {
    SCOPED_TRACE("write " + std::to_string(fault) + " fails");
    testing_support::FakeFileSystem files;
    files.AddDirectory("/in");
    files.AddDirectory("/box");
    files.Put("league.cfg", config);
    std::string user;
    std::uint8_t record[kPlayerRecordSize];
    EncodePlayerRecord(Played("ANN", 5000, 3), record);
    user.assign(reinterpret_cast<const char*>(record), sizeof record);
    files.Put("user.dat", user);
    league->Start(GameFiles());
    before_board = files.Get("league/board.dat");
    const PlayerRecord turn = Played("ANN", 6000, 4);
    SavePlayer(GameFiles(), turn);
    const int start = files.writes();
    files.FailWrite(start + fault);
    league->TurnSaved(GameFiles(), turn);
    const bool failed = files.writes() >= start + fault;

    const std::string board = files.Get("league/board.dat");
    EXPECT_TRUE(board == before_board || Totals() == std::vector<std::string>{"ANN 1000 1 6000 4"});
    // The last sequence is state.dat's, or a later one board.dat took with the totals.
    const std::uint32_t sequence = std::max(State().Sequence, TakenBoardSequence(GameFiles()));
    for (const std::string& name : FakeFolder(files, "/box")) {
      EXPECT_LE(DecodeSent(files.Get("/box/" + name)).sequence, sequence) << name;
    }
    files.ClearFaults();
    league->TurnSaved(GameFiles(), turn);
    EXPECT_EQ(Totals(), std::vector<std::string>{"ANN 1000 1 6000 4"});
    const std::vector<std::string> sent = FakeFolder(files, "/box");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(DecodeSent(files.Get("/box/" + sent[0])).players, std::vector<std::string>{"ANN 1000 1"});
    EXPECT_EQ(DecodeSent(files.Get("/box/" + sent[0])).sequence, State().Sequence);
    EXPECT_GE(State().Sequence, sequence);
    EXPECT_EQ(State().Queued, State().Sequence);
    if (!failed) break;
  }
}

}  // namespace
