#include "game/league/hub/hub_toss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/league/hub/hub_rules.h"
#include "game/league/hub/hub_state.h"
#include "game/league/league_config.h"
#include "game/league/league_files.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"
#include "tests/support/league_files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BadPackets;
using testing_support::BoardPacketBytes;
using testing_support::BoardPacketFileName;
using testing_support::DecodeView;
using testing_support::FolderNames;
using testing_support::GameDirectory;
using testing_support::PacketPlayer;
using testing_support::PacketPlan;
using testing_support::ReadHostFile;
using testing_support::StandingLines;
using testing_support::WithCrc;
using testing_support::WriteHostFile;

// A hub's secret line for the board `board`.
std::string Secret(const std::string& board) { return "secret " + board + " " + testing_support::SecretText(board) + "\n"; }

PacketPlan FromB1(std::uint32_t sequence, std::vector<PacketPlayer> players, std::uint32_t season = 0) {
  PacketPlan plan;
  plan.sequence = sequence;
  plan.season = season;
  plan.players = std::move(players);
  return plan;
}

PacketPlan FromB2(std::uint32_t sequence, std::vector<PacketPlayer> players) {
  PacketPlan plan = FromB1(sequence, std::move(players));
  plan.sender = "21:1/102";
  plan.board = "B2";
  plan.incarnation = 0xB2;
  return plan;
}

struct Delivery {
  std::string name;
  std::string bytes;
};

Delivery Of(const PacketPlan& plan) { return {BoardPacketFileName(plan), BoardPacketBytes(plan)}; }
Delivery Of(const PacketPlan& plan, const std::string& bytes) { return {BoardPacketFileName(plan), bytes}; }

// A hub of two members, B1 (21:1/101) and B2 (21:1/102), whose snapshots go to a filebox, in a
// game directory of its own (the current directory while it lives).
class HubDirectory {
 public:
  HubDirectory() {
    testing_support::MakeHostDirectory(Path("in"));
    testing_support::MakeHostDirectory(Path("box"));
    WriteConfig("");
  }

  std::string Path(const std::string& name) const { return dir.path().string() + "/" + name; }

  void WriteConfig(const std::string& extra) const {
    testing_support::WriteLeagueConfig(
        Path("league.cfg"), "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\nfilebox " + Path("box") +
                                "\ninbound " + Path("in") +
                                "\nmember 21:1/101 B1 Board One\nmember 21:1/102 B2 Board Two\n" + Secret("B1") +
                                Secret("B2") + extra);
  }

  void Deliver(const Delivery& delivery) const { WriteHostFile(Path("in/" + delivery.name), delivery.bytes); }

  HubRunReport Toss() const {
    auto config = std::make_unique<LeagueConfig>();
    String message;
    EXPECT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kOn) << message.view();
    HubRunReport report;
    std::string failure;
    EXPECT_TRUE(RunHubToss(GameFiles(), *config, report, failure)) << failure;
    return report;
  }

  // The snapshot waiting in a member's filebox folder: there is exactly one.
  std::unique_ptr<LeagueView> Snapshot(const std::string& folder = "21.1.101") const {
    const std::vector<std::string> names = FolderNames(Path("box/" + folder));
    EXPECT_EQ(names.size(), 1u);
    if (names.size() != 1) return std::make_unique<LeagueView>();
    return DecodeView(ReadHostFile(Path("box/" + folder + "/" + names[0])));
  }

  GameDirectory dir;
};

std::string Winner(const LeagueView& view) {
  if (view.LastWinner.Season == 0) return "";
  return std::to_string(view.LastWinner.Season) + " " + std::string(view.LastWinner.Name.view()) + " " +
         std::string(view.LastWinner.Board.view()) + " " + std::to_string(view.LastWinner.Points);
}

// The hub's first season begins at its first toss, on 2026-12-10.
class HubTossTest : public ::testing::Test {
 protected:
  HubTossTest() { clock.Set(2026, 12, 10, 12, 0, 0); }

  std::string Path(const std::string& name) const { return hub.Path(name); }
  void WriteConfig(const std::string& extra) const { hub.WriteConfig(extra); }
  void Deliver(const Delivery& delivery) const { hub.Deliver(delivery); }
  HubRunReport Toss() const { return hub.Toss(); }
  std::unique_ptr<LeagueView> Snapshot(const std::string& folder = "21.1.101") const { return hub.Snapshot(folder); }

  testing_support::FakeClock clock;
  HubDirectory hub;
  const GameDirectory& dir = hub.dir;
};

const std::vector<PacketPlayer> kB1First = {{"ANN", 3000, 1}, {"BOB", 1000, 1}};
const std::vector<std::string> kFirstStandings = {"ANN B1 3000 1", "CAT B2 2000 1", "BOB B1 1000 1"};

// A packet whose last player lacks its turns and some of its points, under a CRC of what it
// holds: written by a program that stopped half way.
std::string CutShort() {
  std::string bytes = BoardPacketBytes(FromB1(2, kB1First));
  bytes.erase(bytes.size() - 4 - 4);
  return WithCrc(bytes + "0000");
}

// A packet's bytes with its seal's MAC taken out (and its CRC made right), or with one byte
// changed under its old MAC (CRC made right too): what one who knows the format, but not the
// board's secret, can make.
std::string WithoutMac(const std::string& sealed) { return WithCrc(sealed.substr(0, sealed.size() - 37) + '\0' + "0000"); }
// `at` from the end: 43 is the low byte of the last player's points.
std::string ChangedUnderItsMac(std::string sealed, std::size_t from_end) {
  const std::size_t at = sealed.size() - from_end;
  sealed[at] = static_cast<char>(sealed[at] ^ 0x10);
  return WithCrc(sealed);
}

std::string WrongCrc() {
  std::string bytes = BoardPacketBytes(FromB1(2, {{"ANN", 5000, 2}}));
  bytes[bytes.size() - 9] ^= 0x10;  // a bit of ANN's points
  return bytes;
}

std::string TenMegabytes() {
  std::string bytes = BoardPacketBytes(FromB1(2, {{"ANN", 4000, 2}}));
  bytes.resize(10 * 1024 * 1024, '\0');
  return bytes;
}

struct TossRun {
  int month = 12;
  int day = 10;
  std::vector<Delivery> deliveries;
};

struct ArrivalCase {
  std::string what;
  std::vector<TossRun> runs;  // after the first, which brings B1's and B2's first packets
  std::vector<std::string> standings;
  std::map<std::string, std::string> bad;  // by the name it arrived under: the reason
  std::string winner = "";                 // of the previous season: "SEASON NAME BOARD POINTS"
  int dropped = 0;                         // packets dropped as not news, over the runs
};

std::vector<ArrivalCase> ArrivalCases() {
  const PacketPlan second = FromB1(2, {{"ANN", 4000, 2}, {"BOB", 1000, 1}});
  const std::vector<std::string> after_second = {"ANN B1 4000 2", "CAT B2 2000 1", "BOB B1 1000 1"};
  const PacketPlan third = FromB1(3, {{"ANN", 5600, 2}, {"BOB", 1000, 1}});
  const std::vector<std::string> after_third = {"ANN B1 5600 2", "CAT B2 2000 1", "BOB B1 1000 1"};
  const PacketPlan late = FromB1(2, {{"ANN", 4600, 2}, {"BOB", 1000, 1}}, 1);
  PacketPlan stranger = FromB1(2, {{"ANN", 4000, 2}});
  stranger.sender = "21:1/999";
  stranger.board = "B9";
  PacketPlan wrong_board = FromB1(2, {{"ANN", 4000, 2}});
  wrong_board.board = "B2";
  wrong_board.sealed_by = "B1";
  PacketPlan other_league = FromB1(2, {{"ANN", 4000, 2}});
  other_league.tag = "XYZ";
  const PacketPlan far_ahead = FromB1(100002, {{"ANN", 4000, 2}});
  const PacketPlan unprintable = FromB1(2, {{"AN\x01N", 4000, 2}});
  const PacketPlan too_many_points = FromB1(2, {{"ANN", 6000, 1}});
  const PacketPlan too_many_turns = FromB1(2, {{"ANN", 40 * 5600, 40}});
  const PacketPlan twice = FromB1(2, {{"ANN", 4000, 2}, {"ANN", 1000, 1}});
  const PacketPlan not_begun = FromB1(2, {{"ANN", 4000, 2}}, 5);
  const PacketPlan cut = FromB1(2, kB1First);
  // B2's sysop makes a packet that claims B1's place, as a board joined again, and its mailer
  // sends it in its own password-checked session.
  PacketPlan usurper = FromB1(1, {{"EVE", 5600, 1}});
  usurper.incarnation = 0xE7E;
  usurper.joined += 3600;
  usurper.sealed_by = "B2";
  return {
      {"another member's packet in B1's name, then B1's own",
       {{12, 11, {Of(usurper)}}, {12, 12, {Of(second)}}},
       after_second,
       {{Of(usurper).name, "MAC does not match member 21:1/101's secret"}}},
      {"a packet without its MAC", {{12, 11, {Of(second, WithoutMac(Of(second).bytes))}}}, kFirstStandings,
       {{Of(second).name, "no MAC"}}},
      {"a byte changed under a good CRC",
       {{12, 11, {Of(second, ChangedUnderItsMac(Of(second).bytes, 43))}}},
       kFirstStandings,
       {{Of(second).name, "MAC does not match member 21:1/101's secret"}}},
      {"the same packet twice, also under a mailer's clash name",
       {{12, 10, {Of(second), {Of(second).name + ".1", Of(second).bytes}}}, {12, 11, {Of(second)}}},
       after_second,
       {},
       "",
       2},
      {"out of order in two runs", {{12, 10, {Of(third)}}, {12, 11, {Of(second)}}}, after_third, {}, "", 1},
      {"out of order in one run", {{12, 10, {Of(third), Of(second)}}}, after_third, {}},
      {"a finished season's packet inside the grace window",
       {{1, 2, {}}, {1, 4, {Of(late)}}},
       {},
       {},
       "1 ANN B1 4600"},
      {"a finished season's packet after the grace window",
       {{1, 2, {}}, {1, 6, {Of(late)}}},
       {},
       {{Of(late).name, "season 1 ended"}},
       "1 ANN B1 3000"},
      {"a season not begun", {{12, 11, {Of(not_begun)}}}, kFirstStandings, {{Of(not_begun).name, "season 5 not begun"}}},
      {"one cut short", {{12, 11, {Of(cut, CutShort())}}}, kFirstStandings, {{Of(cut).name, "cut short"}}},
      {"a wrong CRC", {{12, 11, {{"badcrc00.qlb", WrongCrc()}}}}, kFirstStandings, {{"badcrc00.qlb", "bad CRC"}}},
      {"a board not listed", {{12, 11, {Of(stranger)}}}, kFirstStandings, {{Of(stranger).name, "not a member: 21:1/999"}}},
      {"a board id not its member's",
       {{12, 11, {Of(wrong_board)}}},
       kFirstStandings,
       {{Of(wrong_board).name, "board id 'B2' does not match member 21:1/101's 'B1'"}}},
      {"a sequence far ahead",
       {{12, 11, {Of(far_ahead)}}},
       kFirstStandings,
       {{Of(far_ahead).name, "sequence 100002 far ahead of 1"}}},
      {"one of 10 MB", {{12, 11, {{"huge0000.qlb", TenMegabytes()}}}}, kFirstStandings,
       {{"huge0000.qlb", "too large: 10485760 bytes"}}},
      {"a wrong tag", {{12, 11, {Of(other_league)}}}, kFirstStandings,
       {{Of(other_league).name, "league 'XYZ' is not this league"}}},
      {"a non-printable name", {{12, 11, {Of(unprintable)}}}, kFirstStandings,
       {{Of(unprintable).name, "a name not printable"}}},
      {"more points than turns can bring",
       {{12, 11, {Of(too_many_points)}}},
       kFirstStandings,
       {{Of(too_many_points).name, "points beyond the rules: ANN 6000 in 1 turns"}}},
      {"more turns than the season's days",
       {{12, 11, {Of(too_many_turns)}}},
       kFirstStandings,
       {{Of(too_many_turns).name, "points beyond the rules: ANN 224000 in 40 turns"}}},
      {"a name twice", {{12, 11, {Of(twice)}}}, kFirstStandings, {{Of(twice).name, "player ANN listed twice"}}},
  };
}

TEST(HubArrivalsTest, ArrivalsLeaveTheStandingsExactlyRightAndTheBadOnesAsideWithTheirReasons) {
  testing_support::FakeClock clock;
  for (const ArrivalCase& arrival : ArrivalCases()) {
    SCOPED_TRACE(arrival.what);
    clock.Set(2026, 12, 10, 12, 0, 0);
    const HubDirectory fresh;  // a hub of its own for each case
    fresh.Deliver(Of(FromB1(1, kB1First)));
    fresh.Deliver(Of(FromB2(1, {{"CAT", 2000, 1}})));
    fresh.Toss();
    int dropped = 0;
    for (const TossRun& run : arrival.runs) {
      clock.Set(run.month == 1 ? 2027 : 2026, run.month, run.day, 12, 0, 0);
      for (const Delivery& delivery : run.deliveries) fresh.Deliver(delivery);
      dropped += fresh.Toss().Dropped;
    }
    EXPECT_EQ(dropped, arrival.dropped);
    EXPECT_EQ(FolderNames(fresh.Path("in")), std::vector<std::string>{});
    EXPECT_EQ(FolderNames(fresh.Path("league/work")), std::vector<std::string>{});
    const std::unique_ptr<LeagueView> view = fresh.Snapshot();
    EXPECT_EQ(StandingLines(*view), arrival.standings);
    EXPECT_EQ(Winner(*view), arrival.winner);
    EXPECT_EQ(BadPackets(fresh.dir.path().string()), arrival.bad);
  }
}

// A hub that began again hears from boards far into their sequences.
TEST_F(HubTossTest, TheFirstPacketOfAMemberMayHaveAnySequence) {
  Deliver(Of(FromB1(250000, kB1First)));
  EXPECT_EQ(Toss().Applied, 1);
  EXPECT_EQ(StandingLines(*Snapshot()), (std::vector<std::string>{"ANN B1 3000 1", "BOB B1 1000 1"}));
  Deliver(Of(FromB1(400000, {{"ANN", 4000, 2}})));
  EXPECT_EQ(Toss().Bad, 1) << "once heard of, it may not leap";
}

TEST_F(HubTossTest, ABoardThatJoinedAgainCountsAnewAndItsOldPacketsAreIgnored) {
  Deliver(Of(FromB1(1, kB1First)));
  Deliver(Of(FromB1(2, {{"ANN", 4000, 2}, {"BOB", 1000, 1}})));
  Toss();
  // The board's league files were made anew: another incarnation, joined later, from sequence 1.
  PacketPlan rejoined = FromB1(1, {{"DAN", 1000, 1}});
  rejoined.incarnation = 0xA2;
  rejoined.joined += 86400;
  Deliver(Of(rejoined));
  Toss();
  EXPECT_EQ(StandingLines(*Snapshot()), std::vector<std::string>{"DAN B1 1000 1"});

  // The old incarnation's later packet was still on the way, and the new one's first comes again.
  const HubRunReport report = [&] {
    Deliver(Of(FromB1(3, {{"ANN", 5000, 3}, {"BOB", 1000, 1}})));
    Deliver({Of(rejoined).name + ".1", Of(rejoined).bytes});
    return Toss();
  }();
  EXPECT_EQ(report.Dropped, 2);
  EXPECT_EQ(report.Applied, 0);
  EXPECT_EQ(StandingLines(*Snapshot()), std::vector<std::string>{"DAN B1 1000 1"});
  EXPECT_EQ(Snapshot()->Members[0].LastSequence, 1u);

  // An incarnation the hub never saw that joined before the current one is an old one too.
  PacketPlan older = FromB1(7, {{"EVE", 1000, 1}});
  older.incarnation = 0xA0;
  older.joined -= 86400;
  Deliver(Of(older));
  EXPECT_EQ(Toss().Dropped, 1);
  EXPECT_EQ(StandingLines(*Snapshot()), std::vector<std::string>{"DAN B1 1000 1"});
  EXPECT_EQ(BadPackets(dir.path().string()), (std::map<std::string, std::string>{}));
}

TEST_F(HubTossTest, ATargetSeasonEndsWhenAPlayerReachesItAndTheNextCountsFromNothing) {
  WriteConfig("season target 5000\n");
  Deliver(Of(FromB1(1, kB1First)));
  Deliver(Of(FromB2(1, {{"CAT", 2000, 1}})));
  Toss();
  EXPECT_EQ(Snapshot()->Season, 1u);
  Deliver(Of(FromB1(2, {{"ANN", 5600, 2}, {"BOB", 1000, 1}})));
  Toss();
  std::unique_ptr<LeagueView> view = Snapshot();
  EXPECT_EQ(view->Season, 2u);
  EXPECT_EQ(view->Rule, SeasonRule::kTarget);
  EXPECT_EQ(view->Target, 5000);
  EXPECT_EQ(Winner(*view), "1 ANN B1 5600");
  EXPECT_EQ(StandingLines(*view), std::vector<std::string>{});

  // B2 still counts in season 1 until it has the new snapshot: that goes to the ended season;
  // its first packet of season 2 counts from there.
  PacketPlan late = FromB2(2, {{"CAT", 4000, 2}});
  late.season = 1;
  Deliver(Of(late));
  PacketPlan fresh = FromB2(3, {{"CAT", 1000, 1}});
  fresh.season = 2;
  Deliver(Of(fresh));
  Toss();
  view = Snapshot("21.1.102");
  EXPECT_EQ(StandingLines(*view), std::vector<std::string>{"CAT B2 1000 1"});
  EXPECT_EQ(Winner(*view), "1 ANN B1 5600");
}

TEST_F(HubTossTest, AClockAMonthAheadAndBackEndsOneSeasonNotTwo) {
  struct Step {
    int year, month, day;
    std::uint32_t season;  // after the toss
  };
  const Step steps[] = {
      {2027, 1, 15, 2},   // the clock runs a month ahead: season 1 ends, as on any new month
      {2026, 12, 11, 2},  // set right again: a month before season 2's, which goes on
      {2027, 1, 31, 2},   // season 2 began in January
      {2027, 2, 1, 3},
  };
  Deliver(Of(FromB1(1, kB1First)));
  Toss();
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.year) + "-" + std::to_string(step.month) + "-" + std::to_string(step.day));
    clock.Set(step.year, step.month, step.day, 12, 0, 0);
    Toss();
    EXPECT_EQ(Snapshot()->Season, step.season);
  }
  const std::string log = ReadHostFile(Path("league/league.log"));
  EXPECT_NE(log.find("season 1 ended: a new month"), std::string::npos) << log;
  EXPECT_NE(log.find("season 2 ended: a new month"), std::string::npos) << log;
  EXPECT_EQ(log.find("season 3 ended"), std::string::npos) << log;
}

TEST_F(HubTossTest, AFolderOrALinkNamedLikeAPacketIsPutAsideAndTheNextRunsGoOn) {
  testing_support::MakeHostDirectory(Path("in/folder00.qlb"));
  WriteHostFile(Path("in/folder00.qlb/inside"), "x");
  const Delivery real = Of(FromB1(1, kB1First));
  WriteHostFile(Path("elsewhere"), real.bytes);
  std::filesystem::create_symlink(Path("elsewhere"), Path("in/link0000.qlb"));
  Deliver(Of(FromB2(1, {{"CAT", 2000, 1}})));
  EXPECT_EQ(Toss().Bad, 2);  // Toss() expects each run to succeed
  EXPECT_EQ(Toss().Bad, 0);
  EXPECT_EQ(FolderNames(Path("league/work")), std::vector<std::string>{});
  EXPECT_EQ(BadPackets(dir.path().string()), (std::map<std::string, std::string>{
                                                 {"folder00.qlb", "not a regular file"},
                                                 {"link0000.qlb", "not a regular file"},
                                             }));
  EXPECT_EQ(StandingLines(*Snapshot()), std::vector<std::string>{"CAT B2 2000 1"});
}

TEST_F(HubTossTest, ARunWithNothingNewSendsNoNewSnapshot) {
  Deliver(Of(FromB1(1, kB1First)));
  EXPECT_EQ(Toss().HubSequence, 1u);
  const std::string sent = FolderNames(Path("box/21.1.101"))[0];
  const HubRunReport again = Toss();
  EXPECT_EQ(again.HubSequence, 1u);
  EXPECT_EQ(again.SnapshotsQueued, 0);
  EXPECT_EQ(FolderNames(Path("box/21.1.101")), std::vector<std::string>{sent});
  // A new packet: the next hub sequence, and the member's older snapshot gives way to it.
  Deliver(Of(FromB1(2, {{"ANN", 4000, 2}, {"BOB", 1000, 1}})));
  EXPECT_EQ(Toss().HubSequence, 2u);
  ASSERT_EQ(FolderNames(Path("box/21.1.101")).size(), 1u);
  EXPECT_NE(FolderNames(Path("box/21.1.101"))[0], sent);
  EXPECT_EQ(Snapshot()->HubSequence, 2u);
}

TEST_F(HubTossTest, ADamagedHubStateStopsTheRunAndTouchesNothing) {
  Deliver(Of(FromB1(1, kB1First)));
  Toss();
  std::string state = ReadHostFile(Path("league/hub.dat"));
  state[10] ^= 1;
  WriteHostFile(Path("league/hub.dat"), state);
  const Delivery next = Of(FromB1(2, {{"ANN", 4000, 2}}));
  Deliver(next);
  auto config = std::make_unique<LeagueConfig>();
  String message;
  ASSERT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kOn);
  HubRunReport report;
  std::string failure;
  EXPECT_FALSE(RunHubToss(GameFiles(), *config, report, failure));
  EXPECT_EQ(failure, "league/hub.dat: bad CRC");
  EXPECT_EQ(ReadHostFile(Path("league/hub.dat")), state);
  EXPECT_EQ(FolderNames(Path("in")), std::vector<std::string>{next.name});
}

TEST_F(HubTossTest, TheHubsOwnBoardIsCountedFromItsPlayersInTheSameRun) {
  WriteConfig("board HUB\nmember 21:1/100 HUB The Hub\n" + Secret("HUB"));
  // Points from before the hub's board joined do not count.
  dir.WritePlayers({testing_support::Player("ZOE", 2000)});
  Toss();
  EXPECT_EQ(StandingLines(*Snapshot()), std::vector<std::string>{});
  PlayerRecord zoe = testing_support::Player("ZOE", 3500);
  zoe.DaysPlayed = 1;
  dir.WritePlayers({zoe});
  Deliver(Of(FromB1(1, kB1First)));
  const HubRunReport report = Toss();
  EXPECT_EQ(report.Applied, 2);
  EXPECT_EQ(StandingLines(*Snapshot()), (std::vector<std::string>{"ANN B1 3000 1", "ZOE HUB 1500 1", "BOB B1 1000 1"}));
  // The hub's board has the snapshot applied directly, as a board applies one that arrived.
  EXPECT_EQ(DecodeView(ReadHostFile(Path("league/view.dat")))->HubSequence, report.HubSequence);
  EXPECT_EQ(FolderNames(Path("box")), (std::vector<std::string>{"21.1.101", "21.1.102"}));
  // Nothing new on the hub's board: no packet of its own, no new snapshot.
  EXPECT_EQ(Toss().HubSequence, report.HubSequence);
}

// A hub that queues its snapshots in a binkley-style outbound, and a member whose mailer is in a
// session with it (its busy flag held) while a packet is tossed: the snapshot waits, and the next
// toss sends it, though nothing arrives, also when an interval is set.
TEST_F(HubTossTest, ASnapshotThatWaitedForABusyFlagGoesWithTheNextTossOfAnyKind) {
  for (const char* interval : {"0", "60"}) {
    SCOPED_TRACE(std::string("interval ") + interval);
    clock.Set(2026, 12, 10, 12, 0, 0);
    const HubDirectory fresh;
    for (const char* folder : {"out", "spool"}) testing_support::MakeHostDirectory(fresh.Path(folder));
    testing_support::WriteLeagueConfig(fresh.Path("league.cfg"),
                                       "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\noutbound " +
                                           fresh.Path("out") + "\nspool " + fresh.Path("spool") + "\ninbound " +
                                           fresh.Path("in") + "\ninterval " + interval +
                                           "\nmember 21:1/101 B1 Board One\nmember 21:1/102 B2 Board Two\n" +
                                           Secret("B1") + Secret("B2"));
    fresh.Deliver(Of(FromB1(1, kB1First)));
    EXPECT_EQ(fresh.Toss().SnapshotsQueued, 2);

    // An hour on, B1's next packet arrives in a session that still holds B1's flag.
    clock.Set(2026, 12, 10, 13, 0, 0);
    const std::string flag = fresh.Path("out/00010065.bsy");
    WriteHostFile(flag, "binkd 4242\n");
    fresh.Deliver(Of(FromB1(2, {{"ANN", 4000, 2}, {"BOB", 1000, 1}})));
    HubRunReport report = fresh.Toss();
    EXPECT_EQ(report.SnapshotsQueued, 1);
    EXPECT_EQ(report.SnapshotsWaiting, 1);
    EXPECT_EQ(ReadHostFile(flag), "binkd 4242\n") << "another program's flag is left alone";
    const std::string first(SnapshotName("QZL", "21:1/100", "21:1/101", 1).view());
    EXPECT_EQ(ReadHostFile(fresh.Path("out/00010065.clo")), "^" + fresh.Path("spool/" + first) + "\n");

    // The session ends; a timer's toss a minute later brings nothing, and sends what waited.
    std::filesystem::remove(flag);
    clock.Set(2026, 12, 10, 13, 1, 0);
    report = fresh.Toss();
    EXPECT_EQ(report.Applied, 0);
    EXPECT_EQ(report.SnapshotsQueued, 1);
    EXPECT_EQ(report.SnapshotsWaiting, 0);
    const std::string second(SnapshotName("QZL", "21:1/100", "21:1/101", 2).view());
    EXPECT_EQ(ReadHostFile(fresh.Path("out/00010065.clo")), "^" + fresh.Path("spool/" + second) + "\n");
    EXPECT_EQ(FolderNames(fresh.Path("spool")).size(), 2u) << "B1's and B2's newest";
    EXPECT_EQ(StandingLines(*DecodeView(ReadHostFile(fresh.Path("spool/" + second)))),
              (std::vector<std::string>{"ANN B1 4000 2", "BOB B1 1000 1"}));
    EXPECT_EQ(fresh.Toss().SnapshotsQueued, 0) << "sent once";
  }
}

// The hub sequence each member's filebox folder holds, by folder.
std::map<std::string, std::uint32_t> HeldSequences(const HubDirectory& hub) {
  std::map<std::string, std::uint32_t> held;
  for (const std::string& folder : FolderNames(hub.Path("box"))) held[folder] = hub.Snapshot(folder)->HubSequence;
  return held;
}

// With an interval of 60 minutes and a toss every 5 minutes, each bringing a turn of B1's, over
// half a day: a member gets at most one snapshot in each of its hours (so at most 13), and the
// standings it holds are never older than the hour and one toss.
TEST_F(HubTossTest, AnIntervalBoundsHowOftenAMemberGetsASnapshotAndHowOldItsStandingsGrow) {
  WriteConfig("interval 60\n");
  constexpr int kTossMinutes = 5;
  constexpr int kTosses = 12 * 60 / kTossMinutes;
  std::vector<std::uint32_t> hub_sequences;  // after each toss
  std::map<std::string, std::vector<int>> sent;  // each folder's: the tosses that changed it
  std::map<std::string, std::uint32_t> before;
  for (int toss = 0; toss < kTosses; ++toss) {
    clock.Set(2026, 12, 10, 12 + toss * kTossMinutes / 60, toss * kTossMinutes % 60, 0);
    const auto turns = static_cast<std::int16_t>(1 + toss / 50);
    Deliver(Of(FromB1(static_cast<std::uint32_t>(toss + 1), {{"ANN", 100 * (toss + 1), turns}})));
    const HubRunReport report = Toss();
    ASSERT_EQ(report.Applied, 1);
    hub_sequences.push_back(report.HubSequence);
    const std::map<std::string, std::uint32_t> held = HeldSequences(hub);
    for (const auto& [folder, sequence] : held) {
      if (before[folder] != sequence) sent[folder].push_back(toss);
      // What the member holds is at least what the hub had an hour and one toss ago.
      const int hour_ago = toss - 60 / kTossMinutes - 1;
      if (hour_ago >= 0) {
        EXPECT_GE(sequence, hub_sequences[static_cast<std::size_t>(hour_ago)]) << folder << " at toss " << toss;
      }
    }
    before = held;
  }
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& [folder, tosses] : sent) {
    SCOPED_TRACE(folder);
    EXPECT_GE(tosses.size(), 12u);
    EXPECT_LE(tosses.size(), 13u);
    for (std::size_t i = 2; i < tosses.size(); ++i) {
      EXPECT_GE(tosses[i] - tosses[i - 2], 60 / kTossMinutes) << "two in one hour at toss " << tosses[i];
    }
  }
}

// A hub of 1000 members, its snapshots each a period of an hour apart: a packet's toss writes
// that member's players and hub.dat and no snapshot; the new standings reach every member in
// the hour, spread over the tosses.
TEST_F(HubTossTest, AThousandMembersTossOneArrivalWithoutRewritingTheirSnapshots) {
  std::string members = "interval 60\n";
  for (int i = 3; i <= kMaxLeagueMembers; ++i) {
    members += "member 21:2/" + std::to_string(i) + " M" + std::to_string(i) + " Board " + std::to_string(i) + "\n" +
               Secret("M" + std::to_string(i));
  }
  WriteConfig(members);
  Deliver(Of(FromB1(1, kB1First)));
  HubRunReport report = Toss();
  ASSERT_EQ(report.SnapshotsQueued, kMaxLeagueMembers);
  EXPECT_EQ(FolderNames(Path("league/players")).size(), 1u);
  const auto snapshots = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("box"))) {
      if (entry.is_regular_file()) names.insert(entry.path().string());
    }
    return names;
  };
  const std::set<std::string> sent = snapshots();

  // A minute on: only the members whose hour began in that minute get the news.
  clock.Set(2026, 12, 10, 12, 1, 0);
  const std::vector<std::string> players_before = FolderNames(Path("league/players"));
  Deliver(Of(FromB2(1, {{"CAT", 2000, 1}})));
  report = Toss();
  EXPECT_EQ(report.Applied, 1);
  const int in_the_minute = report.SnapshotsQueued;
  EXPECT_LT(in_the_minute, 50);
  EXPECT_EQ(report.SnapshotsLater, kMaxLeagueMembers - in_the_minute);
  const std::set<std::string> now = snapshots();
  EXPECT_EQ(now.size(), sent.size());
  const auto kept = std::count_if(now.begin(), now.end(), [&](const std::string& name) { return sent.contains(name); });
  EXPECT_EQ(kept, kMaxLeagueMembers - in_the_minute) << "the others' snapshots untouched";
  // Each sealed under its own member's secret, also when its period, not the packet, sent it.
  for (const std::string& name : now) {
    if (sent.contains(name)) continue;
    const std::string folder = std::filesystem::path(name).parent_path().filename().string();  // "21.2.57"
    const std::string node = folder.substr(folder.rfind('.') + 1);
    const std::string board = folder.starts_with("21.1.") ? "B" + node.substr(2) : "M" + node;
    const std::string text = ReadHostFile(name);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_TRUE(LeaguePacketSealedBy(bytes, testing_support::SecretKey(board))) << name;
    EXPECT_FALSE(LeaguePacketSealedBy(bytes, testing_support::SecretKey(board + "0"))) << name;
  }
  const std::vector<std::string> players_after = FolderNames(Path("league/players"));
  ASSERT_EQ(players_after.size(), 2u) << "B2's players added, B1's left as they were";
  EXPECT_EQ(players_after[0], players_before[0]);

  // Half an hour on, more members' hours have begun; by the hour every member has the news, once.
  clock.Set(2026, 12, 10, 12, 31, 0);
  const int half = Toss().SnapshotsQueued;
  EXPECT_GT(half, 100);
  EXPECT_LT(half, kMaxLeagueMembers - 100);
  clock.Set(2026, 12, 10, 13, 1, 0);
  EXPECT_EQ(Toss().SnapshotsQueued, kMaxLeagueMembers - in_the_minute - half);
  EXPECT_EQ(StandingLines(*Snapshot("21.2.1000")), kFirstStandings);
  clock.Set(2026, 12, 10, 13, 6, 0);
  EXPECT_EQ(Toss().SnapshotsQueued, 0);
}

// A hub.dat of the version that held every member's players in place: read as it was, its
// players moved to files of their own by the next change, nothing lost.
TEST_F(HubTossTest, AHubStateThatHeldThePlayersInPlaceKeepsThem) {
  std::vector<std::uint8_t> bytes(1024);
  ByteWriter writer(bytes);
  writer.Bytes("QLHD");
  writer.U8(1);
  writer.U32(7);  // hub sequence
  writer.U32(3);  // season 3, begun 2026-12-01
  writer.I64(1'796'083'200);
  writer.U16(2026);
  writer.U8(12);
  writer.U32(2);  // season 2 ended then
  writer.I64(1'793'491'200);
  writer.I64(1'796'083'200);
  writer.U16(1);
  writer.String8("21:1/101");
  writer.String8("B1");
  writer.U64(0xA1);
  writer.I64(1'700'000'000);
  writer.U8(0);
  writer.U32(1);              // last sequence
  writer.I64(1'796'100'000);  // last arrival
  writer.U32(7);              // snapshot queued
  writer.U32(1);
  writer.String8("ANN");
  writer.I32(3000);
  writer.I16(1);
  writer.U32(1);
  writer.String8("OLD");
  writer.I32(9000);
  writer.I16(20);
  WriteCrc(writer);
  testing_support::MakeHostDirectory(Path("league"));
  WriteHostFile(Path("league/hub.dat"), std::string(reinterpret_cast<const char*>(bytes.data()), writer.size()));

  Deliver(Of(FromB2(1, {{"CAT", 2000, 1}})));
  EXPECT_EQ(Toss().HubSequence, 8u);
  std::unique_ptr<LeagueView> view = Snapshot();
  EXPECT_EQ(StandingLines(*view), (std::vector<std::string>{"ANN B1 3000 1", "CAT B2 2000 1"}));
  EXPECT_EQ(Winner(*view), "2 OLD B1 9000");
  EXPECT_EQ(FolderNames(Path("league/players")).size(), 2u);
  // A month on, season 3 ends without a players file rewritten; B1's new turn counts in season 4.
  clock.Set(2027, 1, 2, 12, 0, 0);
  PacketPlan next = FromB1(2, {{"ANN", 500, 1}});
  next.season = 4;
  Deliver(Of(next));
  Toss();
  view = Snapshot();
  EXPECT_EQ(view->Season, 4u);
  EXPECT_EQ(StandingLines(*view), (std::vector<std::string>{"ANN B1 500 1"}));
  EXPECT_EQ(Winner(*view), "3 ANN B1 3000");
  // The upgraded hub.dat has its first incarnation, drawn when it was read.
  HubState upgraded;
  std::string message;
  ASSERT_TRUE(ReadHubState(GameFiles(), upgraded, message)) << message;
  EXPECT_NE(upgraded.Incarnation, 0u);
  EXPECT_EQ(upgraded.Begun, 1'796'904'000) << "the toss that read it, 2026-12-10 12:00";
}

// A hub whose mailer keeps zone 21 of fsxnet in out/fsxnet (binkd: "domain fsxnet
// .../out/fsxnet 21") and zone 2 of fidonet in out/fidonet ("domain fidonet .../out/fidonet 2").
TEST(HubOutboundTest, EachMembersSnapshotIsListedWhereTheMailerLooksForItsZoneAndDomain) {
  testing_support::FakeClock clock;
  clock.Set(2026, 12, 10, 12, 0, 0);
  GameDirectory dir;
  const std::string root = dir.path().string();
  for (const char* folder : {"in", "spool", "out", "out/fsxnet", "out/fidonet"}) {
    testing_support::MakeHostDirectory(root + "/" + folder);
  }
  testing_support::WriteLeagueConfig(
      root + "/league.cfg", "league QZL\nname Test League\naddress 21:1/100@fsxnet\nhub 21:1/100@fsxnet\noutbound " +
                                root + "/out/fsxnet\nspool " + root + "/spool\ninbound " + root + "/in\ndomain fidonet " +
                                root + "/out/fidonet 2\nmember 21:1/101@fsxnet B1 Same Zone\n"
                                "member 22:5/7@fsxnet B2 Next Zone\nmember 2:250/10@fidonet B3 Other Domain\n"
                                "member 1:1/1@fidonet B4 Its Second Zone\n" +
                                Secret("B1") + Secret("B2") + Secret("B3") + Secret("B4"));
  auto config = std::make_unique<LeagueConfig>();
  String message;
  ASSERT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kOn) << message.view();
  HubRunReport report;
  std::string failure;
  ASSERT_TRUE(RunHubToss(GameFiles(), *config, report, failure)) << failure;
  EXPECT_EQ(report.SnapshotsQueued, 4);

  // One crash flow file per member, each listing one snapshot of the spool, and nothing else in
  // the outbound folders.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"out", {"fidonet", "fidonet.001", "fsxnet", "fsxnet.016"}},
      {"out/fsxnet", {"00010065.clo"}},
      {"out/fsxnet.016", {"00050007.clo"}},
      {"out/fidonet", {"00fa000a.clo"}},
      {"out/fidonet.001", {"00010001.clo"}},
  };
  for (const auto& [folder, names] : expected) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(FolderNames(root + "/" + folder), names);
    if (folder == "out") continue;
    const std::string flow = ReadHostFile(root + "/" + folder + "/" + names[0]);
    ASSERT_EQ(flow.rfind("^" + root + "/spool/", 0), 0u) << flow;
    ASSERT_EQ(flow.back(), '\n');
    EXPECT_TRUE(std::filesystem::is_regular_file(flow.substr(1, flow.size() - 2))) << flow;
  }
}

}  // namespace
