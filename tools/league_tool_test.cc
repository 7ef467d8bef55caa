#include "tools/league_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/league/board/board_state.h"
#include "game/league/board/board_totals.h"
#include "game/league/hub/hub_rules.h"
#include "game/league/hub/hub_state.h"
#include "game/league/hub/hub_toss.h"
#include "game/league/wire/league_packet.h"
#include "game/store/player_file.h"
#include "tests/support/child_process.h"
#include "tests/support/league_files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BadPackets;
using testing_support::BoardPacketBytes;
using testing_support::BoardPacketFileName;
using testing_support::DecodeView;
using testing_support::FolderNames;
using testing_support::PacketPlayer;
using testing_support::PacketPlan;
using testing_support::ReadHostFile;
using testing_support::SecretText;
using testing_support::WriteHostFile;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Calls the tool within this process, so its two streams can be checked apart. The program's name
// goes in front because RunLeagueTool expects it as argv[0]; the arguments given here start with
// the command.
Outcome RunTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "quizlord-league");
  std::vector<const char*> argv;
  // The pointers refer to the strings in `arguments`, which must not change or go away until the
  // call is done. No null pointer ends the list, so argc is its only bound.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunLeagueTool(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// A temporary directory that is removed again.
class Folder {
 public:
  // The directory lives exactly as long as the object; paths built from it are useless once the
  // test's Folder goes out of scope.
  Folder() : path_(testing_support::MakeTempDirectory("quizlord-league")) {}
  ~Folder() { testing_support::RemoveTempDirectory(path_); }
  // Gives a plain string rather than a filesystem path, so that the result can be joined into the
  // text of a league.cfg. `name` may hold several levels, as in "out/00010064.clo".
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A player file of these records, put in place as the game does (written aside, renamed over).
void WritePlayers(const std::string& directory, const std::vector<PlayerRecord>& players) {
  // Exactly one slot per record, with record i at offset i * kPlayerRecordSize. An empty list
  // gives an empty file, which is how a board without players is set up.
  std::string bytes(players.size() * kPlayerRecordSize, '\0');
  for (std::size_t i = 0; i < players.size(); ++i) {
    EncodePlayerRecord(players[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kPlayerRecordSize);
  }
  WriteHostFile(directory + "/newuser.dat", bytes);
  std::filesystem::rename(directory + "/newuser.dat", directory + "/user.dat");
}

// Sets just the three fields the tests compare later; the rest of the record keeps its defaults.
// Score and days are running totals, not the gain of one turn.
PlayerRecord Played(const std::string& name, std::int32_t score, std::int16_t days) {
  PlayerRecord record;
  record.Name = std::string_view(name);
  record.Score = score;
  record.DaysPlayed = days;
  return record;
}

TEST(LeagueToolTest, AWrongCommandLineOrLeagueCfgIsAFaultWithItsReason) {
  const Folder game;
  struct Case {
    std::vector<std::string> arguments;
    std::string config;  // "" none
    int code;
    std::string err;
  } cases[] = {
      {{}, "", 2, "usage: quizlord-league toss [DIR]\n"},
      {{"frob", game.path()}, "", 2, "usage: quizlord-league toss [DIR]\n"},
      {{"toss", game.path(), "more"}, "", 2, "usage: quizlord-league toss [DIR]\n"},
      {{"toss", game.path()}, "", 1, game / "league.cfg: not found: no league in this game directory\n"},
      {{"status", game.path()}, "league QZL\nname X\nhub 21:1/100\naddress 21:1/x\n", 1,
       "league.cfg line 4: address: expected Z:N/F[.P][@domain], got '21:1/x'\n"},
      {{"toss", game.path()}, "league QZL\nname X\naddress 21:1/101\n", 1, "league.cfg: no 'hub' line\n"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.config);
    std::filesystem::remove(game / "league.cfg");
    if (!each.config.empty()) testing_support::WriteLeagueConfig(game / "league.cfg", each.config);
    const Outcome outcome = RunTool(each.arguments);
    EXPECT_EQ(outcome.code, each.code);
    EXPECT_EQ(outcome.err.substr(0, each.err.size()), each.err);
    EXPECT_EQ(outcome.out, "");
  }
  // Valid, but others may read its secrets.
  testing_support::MakeHostDirectory(game / "league");
  WriteHostFile(game / "league.cfg", "league QZL\nname X\naddress 21:1/100\nhub 21:1/100\nfilebox /box\ninbound /in\n"
                                     "member 21:1/101 B1 One\nsecret B1 " + SecretText("B1") + "\n");
  std::filesystem::permissions(game / "league.cfg", std::filesystem::perms(0644));
  const Outcome open = RunTool({"status", game.path()});
  EXPECT_EQ(open.code, 1);
  EXPECT_EQ(open.err, "league.cfg: others may read it, and it holds the league's secrets: chmod o-rwx league.cfg\n");
  std::filesystem::permissions(game / "league.cfg", std::filesystem::perms(0640));
  const Outcome group = RunTool({"status", game.path()});
  EXPECT_EQ(group.code, 0) << "its group may read it: " << group.err;
}

// Links planted under the names a board's toss writes in the league folder lead nowhere: the
// files the toss makes afresh are made in their place, the log it appends to is not written,
// and the toss is done all the same.
TEST(LeagueToolTest, LinksPlantedUnderTheNamesATossWritesAreNeverWrittenThrough) {
  const Folder net;
  for (const char* folder : {"board", "in", "out", "spool", "victims"}) testing_support::MakeHostDirectory(net / folder);
  testing_support::WriteLeagueConfig(net / "board/league.cfg",
                                     "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                     "outbound " + (net / "out") + "\nspool " + (net / "spool") + "\ninbound " +
                                         (net / "in") + "\nsecret " + SecretText("B1") + "\n");
  WritePlayers(net / "board", {});
  ASSERT_EQ(RunTool({"toss", net / "board"}).code, 0);
  const char* names[] = {"state.tmp", "board.tmp", "view.tmp", "league.log"};
  for (const char* name : names) {
    const std::string victim = net / ("victims/" + std::string(name));
    const std::string planted = net / ("board/league/" + std::string(name));
    WriteHostFile(victim, "the victim's own");
    std::filesystem::remove(planted);
    std::filesystem::create_symlink(victim, planted);
  }
  WritePlayers(net / "board", {Played("ANN", 1000, 1)});
  const Outcome toss = RunTool({"toss", net / "board"});
  ASSERT_EQ(toss.code, 0) << toss.err;
  EXPECT_NE(toss.out.find("new turns counted; packet sent"), std::string::npos) << toss.out;
  for (const char* name : names) {
    EXPECT_EQ(ReadHostFile(net / ("victims/" + std::string(name))), "the victim's own") << name;
  }
}

TEST(LeagueToolTest, StatusTellsWhatTheTossesLeft) {
  const Folder net;
  for (const char* folder : {"board", "hub", "in", "out", "spool", "hubin", "box"}) {
    testing_support::MakeHostDirectory(net / folder);
  }
  testing_support::WriteLeagueConfig(net / "board/league.cfg",
                                     "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                     "outbound " + (net / "out") + "\nspool " + (net / "spool") + "\ninbound " +
                                         (net / "in") + "\nsecret " + SecretText("B1") + "\n");
  testing_support::WriteLeagueConfig(net / "hub/league.cfg",
                                     "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\nfilebox " +
                                         (net / "box") + "\ninbound " + (net / "hubin") +
                                         "\ninterval 60\nmember 21:1/101 B1 Board One\nsecret B1 " + SecretText("B1") + "\n");
  WritePlayers(net / "board", {});
  ASSERT_EQ(RunTool({"toss", net / "board"}).code, 0);
  WritePlayers(net / "board", {Played("ANN", 1000, 1)});
  const Outcome toss = RunTool({"toss", net / "board"});
  ASSERT_EQ(toss.code, 0) << toss.err;
  EXPECT_NE(toss.out.find("new turns counted; packet sent"), std::string::npos) << toss.out;
  const Outcome board = RunTool({"status", net / "board"});
  ASSERT_EQ(board.code, 0) << board.err;
  const std::vector<std::string> spooled = FolderNames(net / "spool");
  ASSERT_EQ(spooled.size(), 1u);
  for (const std::string& line :
       {std::string("role: board\n"), std::string("board: B1\n"), std::string("sequence: 2 (2 reached the mailer)\n"),
        std::string("board.dat: season 0, 1 players\n"), std::string("season: none yet (no snapshot applied)\n"),
        "flow file " + (net / "out/00010064.clo") + ": 1 lines\n",
        "spool " + (net / "spool") + ": 1 packets " + spooled[0] + "\n", std::string("bad packets: 0\n")}) {
    EXPECT_NE(board.out.find(line), std::string::npos) << line << "in:\n" << board.out;
  }

  std::filesystem::rename(net / ("spool/" + spooled[0]), net / ("hubin/" + spooled[0]));
  WriteHostFile(net / "hubin/junk0000.qlb", "not a packet");
  ASSERT_EQ(RunTool({"toss", net / "hub"}).code, 0);
  const Outcome hub = RunTool({"status", net / "hub"});
  ASSERT_EQ(hub.code, 0) << hub.err;
  for (const std::string& line : {std::string("role: hub\n"), std::string("season: 1 (begun "),
                                  std::string("hub sequence: 1\n"), std::string("last sequence 2, last arrival "),
                                  std::string(", players 1\n"), std::string("    snapshot 1 reached the mailer "),
                                  "filebox " + (net / "box/21.1.101") + ": 1 waiting",
                                  std::string("bad packets: 1 ")}) {
    EXPECT_NE(hub.out.find(line), std::string::npos) << line << "in:\n" << hub.out;
  }

  // The board's next turn, tossed at once: the hub's newer snapshot waits for the board's hour.
  WritePlayers(net / "board", {Played("ANN", 2000, 2)});
  ASSERT_EQ(RunTool({"toss", net / "board"}).code, 0);
  for (const std::string& name : FolderNames(net / "spool")) {
    std::filesystem::rename(net / ("spool/" + name), net / ("hubin/" + name));
  }
  const Outcome later = RunTool({"toss", net / "hub"});
  EXPECT_NE(later.out.find("hub sequence 2; 0 snapshots queued, 0 waiting, 1 due later"), std::string::npos)
      << later.out;
  const Outcome waiting = RunTool({"status", net / "hub"});
  EXPECT_NE(waiting.out.find("    snapshot 1 reached the mailer "), std::string::npos) << waiting.out;
  EXPECT_NE(waiting.out.find("; 2 waits for its interval\n"), std::string::npos) << waiting.out;
}

TEST(LeagueToolTest, CheckNamesEachMissingPartOnItsLineAndIsReadyWhenAllAreThere) {
  const Folder net;
  for (const char* folder : {"board", "in", "out"}) testing_support::MakeHostDirectory(net / folder);
  const Outcome none = RunTool({"check", net / "board"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "league.cfg: not found; write one as league.md shows\n1 problem to fix\n");

  testing_support::WriteLeagueConfig(net / "board/league.cfg",
                                     "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                     "outbound " + (net / "out") + "\nspool " + (net / "spool") + "\ninbound " +
                                         (net / "gone") + "\nsecret " + SecretText("B1") + "\n");
  const Outcome missing = RunTool({"check", net / "board"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "spool " + (net / "spool") + ": not found; make it beside the mailer's inbound (league.md)\n" +
                             "inbound " + (net / "gone") + ": not found; make it, or name the mailer's own in league.cfg\n" +
                             "2 problems to fix\n");

  testing_support::MakeHostDirectory(net / "spool");
  testing_support::MakeHostDirectory(net / "gone");
  const Outcome ready = RunTool({"check", net / "board"});
  EXPECT_EQ(ready.code, 0) << ready.out;
  EXPECT_EQ(ready.out, "ready: the league's runs can work here\n");
  EXPECT_TRUE(FolderNames(net / "spool").empty());  // the probe is gone again
}

// ---------------------------------------------------------------------------------------------
// A hub and two boards, each a game directory; the tests carry the files between their folders
// as the mailers would.

class LeagueNet {
 public:
  LeagueNet() {
    for (const char* folder : {"hub", "hubin", "hubbox", "b1", "b1in", "b1box", "b2", "b2in", "b2box"}) {
      testing_support::MakeHostDirectory(net_ / folder);
    }
    SetHubLines("");
    for (int board = 1; board <= 2; ++board) {
      const std::string b = "b" + std::to_string(board);
      const std::string id = "B" + std::to_string(board);
      testing_support::WriteLeagueConfig(net_ / (b + "/league.cfg"),
                                         "league QZL\nname Board " + id + "\nboard " + id + "\naddress 21:1/10" +
                                             std::to_string(board) + "\nhub 21:1/100\nfilebox " + (net_ / (b + "box")) +
                                             "\ninbound " + (net_ / (b + "in")) + "\nsecret " + SecretText(id) + "\n");
      WritePlayers(net_ / b, {});
    }
  }

  std::string operator/(const std::string& name) const { return net_ / name; }

  // The hub's league.cfg with `extra` lines ("interval 60\n").
  void SetHubLines(const std::string& extra) const {
    testing_support::WriteLeagueConfig(
        net_ / "hub/league.cfg",
        "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\nfilebox " + (net_ / "hubbox") + "\ninbound " +
            (net_ / "hubin") + "\nseason target 3000\nmember 21:1/101 B1 Board One\nmember 21:1/102 B2 Board Two\n"
            "secret B1 " + SecretText("B1") + "\nsecret B2 " + SecretText("B2") + "\n" + extra);
  }

  // Every run of a round exits 0: the boards' tosses, their packets carried to the hub, the hub's
  // toss, its snapshots carried to the boards.
  void Round() {
    for (const char* board : {"b1", "b2"}) {
      Toss(board);
      Carry(std::string(board) + "box", "hubin");
    }
    Toss("hub");
    Carry("hubbox/21.1.101", "b1in");
    Carry("hubbox/21.1.102", "b2in");
    for (const char* board : {"b1", "b2"}) Toss(board);
  }

  Outcome Toss(const std::string& system) {
    Outcome outcome = RunTool({"toss", net_ / system});
    EXPECT_EQ(outcome.code, 0) << system << ": " << outcome.err;
    said_ += outcome.out + outcome.err;
    return outcome;
  }
  Outcome Status(const std::string& system) {
    Outcome outcome = RunTool({"status", net_ / system});
    EXPECT_EQ(outcome.code, 0) << system << ": " << outcome.err;
    said_ += outcome.out + outcome.err;
    return outcome;
  }

  void Carry(const std::string& from, const std::string& to) const {
    for (const std::string& name : FolderNames(net_ / from)) std::filesystem::rename(net_ / (from + "/" + name), net_ / (to + "/" + name));
  }

  // The league as board b1 shows it: its season, then its standings.
  std::vector<std::string> Shown() const {
    const std::unique_ptr<LeagueView> view = DecodeView(ReadHostFile(net_ / "b1/league/view.dat"));
    std::vector<std::string> lines = testing_support::StandingLines(*view);
    lines.insert(lines.begin(), "season " + std::to_string(view->Season));
    return lines;
  }

  // Everything the tools printed so far.
  const std::string& said() const { return said_; }

 private:
  Folder net_;
  std::string said_;
};

// Also with an interval that the toss after the loss no longer remembers: the hub sends at every
// toss while its boards' totals come back.
class LeagueNetIntervalTest : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Intervals, LeagueNetIntervalTest, ::testing::Values("", "interval 60\n"));

TEST_P(LeagueNetIntervalTest, AHubThatLostHubDatHasItsStandingsBackWholeAfterOneRound) {
  LeagueNet net;
  net.Round();
  // Season 1 ends at the target; season 2 is played on both boards.
  WritePlayers(net / "b1", {Played("ANN", 3500, 1)});
  net.Round();
  net.Round();
  WritePlayers(net / "b1", {Played("ANN", 4500, 2), Played("BOB", 800, 1)});
  WritePlayers(net / "b2", {Played("CAT", 2000, 1)});
  net.Round();
  net.Round();
  const std::vector<std::string> before = net.Shown();
  ASSERT_EQ(before, (std::vector<std::string>{"season 2", "CAT B2 2000 1", "ANN B1 1000 1", "BOB B1 800 1"}));

  net.SetHubLines(GetParam());
  std::filesystem::remove(net / "hub/league/hub.dat");
  net.Toss("hub");  // begins again: season 1, nothing heard
  net.Carry("hubbox/21.1.101", "b1in");
  net.Carry("hubbox/21.1.102", "b2in");
  net.Round();  // each board takes the new hub's snapshot and sends its totals, though nothing was played
  EXPECT_EQ(net.Shown(), before);
  for (const char* board : {"b1", "b2"}) {
    const Outcome status = net.Status(board);
    EXPECT_NE(status.out.find("hub restarted: seen "), std::string::npos) << status.out;
  }
  EXPECT_NE(net.Status("hub").out.find("season: 2 (begun "), std::string::npos);
  EXPECT_EQ(BadPackets(net / "hub"), (std::map<std::string, std::string>{}));
  EXPECT_EQ(BadPackets(net / "b1"), (std::map<std::string, std::string>{}));

  // Snapshots of the lost incarnation still on their way change nothing.
  HubState lost;
  std::string message;
  ASSERT_TRUE(ReadHubState(GameFiles(net / "hub"), lost, message)) << message;
  std::unique_ptr<LeagueView> old = testing_support::HubView(90, 1);
  old->HubIncarnation = lost.Incarnation ^ 1;
  old->HubBegun = lost.Begun - 3600;
  WriteHostFile(net / "b1in/00000090.qls", testing_support::SnapshotBytes(*old, "B1"));
  net.Toss("b1");
  EXPECT_EQ(net.Shown(), before);
}

TEST_P(LeagueNetIntervalTest, AHubPutBackFromABackupIsRestartedAndCatchesUpInOneRound) {
  LeagueNet net;
  net.Round();
  WritePlayers(net / "b1", {Played("ANN", 1000, 1)});
  net.Round();
  net.Round();
  const std::string backup = ReadHostFile(net / "hub/league/hub.dat");
  WritePlayers(net / "b2", {Played("CAT", 2000, 1)});
  for (int round = 0; round < 4; ++round) net.Round();  // the hub's sequence runs on, past the backup's
  const std::vector<std::string> before = net.Shown();
  ASSERT_EQ(before, (std::vector<std::string>{"season 1", "CAT B2 2000 1", "ANN B1 1000 1"}));

  net.SetHubLines(GetParam());
  WriteHostFile(net / "hub/league/hub.dat", backup);
  const Outcome restart = RunTool({"restart", net / "hub"});
  ASSERT_EQ(restart.code, 0) << restart.err;
  EXPECT_NE(restart.out.find(": the next toss sends every member its snapshot"), std::string::npos) << restart.out;
  net.Toss("hub");
  net.Carry("hubbox/21.1.101", "b1in");
  net.Carry("hubbox/21.1.102", "b2in");
  net.Round();
  EXPECT_EQ(net.Shown(), before);
  EXPECT_EQ(BadPackets(net / "hub"), (std::map<std::string, std::string>{}));

  const Outcome on_board = RunTool({"restart", net / "b1"});
  EXPECT_EQ(on_board.code, 1);
  EXPECT_EQ(on_board.err, "restart: this is a board's league.cfg; a board joins again when its league folder is removed\n");
  std::filesystem::remove(net / "hub/league/hub.dat");
  EXPECT_EQ(RunTool({"restart", net / "hub"}).err, "league/hub.dat: not found: the next toss begins the hub anew\n");
}

// What the tools print, log and put aside names no secret, also for a forged packet and a
// config the sysop got wrong.
TEST(LeagueNetTest, NoSecretIsPrintedOrLogged) {
  LeagueNet net;
  WritePlayers(net / "b1", {Played("ANN", 1000, 1)});
  net.Round();
  PacketPlan forged;
  forged.sender = "21:1/101";
  forged.board = "B1";
  forged.sealed_by = "B2";
  WriteHostFile(net / ("hubin/" + BoardPacketFileName(forged)), BoardPacketBytes(forged));
  net.Round();
  EXPECT_EQ(BadPackets(net / "hub").size(), 1u);
  for (const char* system : {"hub", "b1", "b2"}) net.Status(system);
  std::string printed = net.said();
  testing_support::WriteLeagueConfig(net / "b2/league.cfg", "league QZL\nsecret " + SecretText("B2") + " " + SecretText("B1") + "\n");
  printed += RunTool({"toss", net / "b2"}).err;
  std::string kept;
  for (const char* system : {"hub", "b1", "b2"}) {
    kept += ReadHostFile(net / (std::string(system) + "/league/league.log"));
    for (const auto& [name, why] : BadPackets(net / system)) kept += why;
  }
  EXPECT_NE(printed.find("league.cfg line 2: secret: board id: expected 1-8 letters or digits"), std::string::npos) << printed;
  EXPECT_NE(kept.find("MAC does not match member 21:1/101's secret"), std::string::npos) << kept;
  for (const char* board : {"B1", "B2"}) {
    // A third of the text is enough to tell: no run of it shows up.
    const std::string secret = SecretText(board);
    for (std::size_t at = 0; at + 12 <= secret.size(); at += 4) {
      EXPECT_EQ(printed.find(secret.substr(at, 12)), std::string::npos) << board;
      EXPECT_EQ(kept.find(secret.substr(at, 12)), std::string::npos) << board;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The real program killed at random moments of its runs.

class KilledTosses {
 public:
  // The seed can be set from the environment to repeat the same deliveries, turns and delays.
  // Where a kill strikes inside a run still depends on the machine's timing, so a failure need not
  // come back with the same seed.
  explicit KilledTosses(std::string directory) : directory_(std::move(directory)) {
    const char* seed = std::getenv("QUIZLORD_TEST_SEED");
    random_.seed(seed != nullptr ? static_cast<unsigned>(std::atoi(seed)) : 20261225u);
  }

  // A whole run; its exit code.
  int Finish() const { return testing_support::WaitChild(Start()); }

  // A run killed after a random part of the time runs take; true when the kill came before its
  // end. The bound follows the runs: one that ended before its kill shortens it, so that kills
  // keep falling inside runs as they get quicker (nothing new to do) or slower (a loaded disk).
  bool Killed() {
    const int pid = Start();
    // A delay of 0 is possible, so a kill may strike before the child has even begun the toss.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, bound_us_)(random_)));
    testing_support::KillChild(pid);
    // The child is waited for even after the kill, since it may have ended by itself just before;
    // its exit code tells which came first.
    const int code = testing_support::WaitChild(pid);
    // A failure of the toss itself (1) or a program that could not be started (127) is reported
    // here rather than taken for a kill.
    EXPECT_TRUE(code == 0 || code == 128 + SIGKILL) << "exit " << code;
    const bool killed = code == 128 + SIGKILL;
    // A bound of 8000 falls to 6000 after a run that ended first and rises to 9000 after a kill,
    // but not above the longest measured run. The floor of 200 keeps the bound from shrinking to
    // nothing; below 8 the eighth added would be 0 and it could not grow again.
    bound_us_ = killed ? std::min(longest_us_, bound_us_ + bound_us_ / 8) : std::max(200, bound_us_ * 3 / 4);
    return killed;
  }

  // Measures how long a whole run takes (the longest of a few), the most a kill waits.
  void Measure() {
    // Must come before the first kill, or the bound is only its starting value of 1000
    // microseconds. These are whole runs, so they also leave the directory set up as a league
    // before anything is killed.
    for (int i = 0; i < 3; ++i) {
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(Finish(), 0);
      const auto took = std::chrono::steady_clock::now() - started;
      longest_us_ = std::max(longest_us_, static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    }
    bound_us_ = longest_us_;
  }

  // Hands out the generator itself, not a copy, so that the test's choices and the kill delays
  // draw from one sequence and follow from one seed.
  std::mt19937& random() { return random_; }

 private:
  // Returns the child's process id without waiting, so each call must be matched by a WaitChild.
  // The child sends both output streams to /dev/null and then becomes the real program; 127 is
  // returned only when execl fails.
  int Start() const {
    return testing_support::StartChild([this] {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(QUIZLORD_LEAGUE_TOOL, "quizlord-league", "toss", directory_.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
  }

  std::string directory_;
  std::mt19937 random_;
  // The longest run measured, and the ceiling for bound_us_. It starts at 1000, so a very quick
  // machine still gets a ceiling of one millisecond.
  int longest_us_ = 1000;
  int bound_us_ = 1000;
};

// Turns players into lines of name, points and turns, so that the hub's records and a packet's
// players, which are different types, can be compared. The order is kept, and so a different order
// counts as a difference.
std::vector<std::string> PlayerLines(const std::vector<HubPlayer>& players) {
  std::vector<std::string> lines;
  for (const HubPlayer& player : players) {
    lines.push_back(std::string(player.Name.view()) + " " + std::to_string(player.Points) + " " +
                    std::to_string(player.Turns));
  }
  return lines;
}

// Must write the same format as the overload above, since HubMismatch compares the lines of one
// with those of the other.
std::vector<std::string> PlayerLines(const std::vector<PacketPlayer>& players) {
  std::vector<std::string> lines;
  for (const PacketPlayer& player : players) {
    lines.push_back(player.name + " " + std::to_string(player.points) + " " + std::to_string(player.turns));
  }
  return lines;
}

// Board b's packet of sequence s: three players whose totals grow with s.
PacketPlan PacketOf(int board, std::uint32_t sequence) {
  // Depends on nothing but its arguments, so HubMismatch can build the expected packet again
  // instead of storing it. Board 0 at sequence 8 has P0-0 with 2400 points, P0-1 with 1600 and
  // P0-2 with 800, each with 3 turns (1 + 8 / 4).
  PacketPlan plan;
  plan.sender = "21:1/" + std::to_string(101 + board);
  plan.board = "B" + std::to_string(1 + board);
  plan.incarnation = 0xB0 + static_cast<std::uint64_t>(board);
  plan.sequence = sequence;
  for (int player = 0; player < 3; ++player) {
    plan.players.push_back({"P" + std::to_string(board) + "-" + std::to_string(player),
                            static_cast<std::int32_t>(100 * sequence * static_cast<std::uint32_t>(3 - player)),
                            static_cast<std::int16_t>(1 + sequence / 4)});
  }
  return plan;
}

// What a hub that has merged everything delivered to it should hold and leave, and is not: ""
// when all is as it should be. Board b's packets 1 to delivered[b] arrived; the hub's own player
// HOST has `score` in `days`.
std::string HubMismatch(const Folder& hub, const std::vector<std::uint32_t>& delivered, std::int32_t score,
                        std::int16_t days) {
  HubState state;
  std::string message;
  if (!ReadHubState(GameFiles(hub.path()), state, message)) return "hub.dat: " + message;
  for (std::size_t board = 0; board < delivered.size(); ++board) {
    const std::string address = "21:1/" + std::to_string(101 + board);
    const HubMember* member = FindMember(state, address);
    if (member == nullptr) return address + " not a member";
    if (member->LastSequence != delivered[board]) {
      return address + " last sequence " + std::to_string(member->LastSequence) + ", " +
             std::to_string(delivered[board]) + " delivered";
    }
    const std::vector<PacketPlayer> expected =
        delivered[board] == 0 ? std::vector<PacketPlayer>{} : PacketOf(static_cast<int>(board), delivered[board]).players;
    if (PlayerLines(member->Current) != PlayerLines(expected)) return address + " players not its last packet's";
  }
  const HubMember* own = FindMember(state, "21:1/100");
  const std::vector<std::string> host =
      days == 0 ? std::vector<std::string>{} : std::vector<std::string>{"HOST " + std::to_string(score) + " " + std::to_string(days)};
  if (own == nullptr || PlayerLines(own->Current) != host) return "the hub's own players";
  for (const char* folder : {"in", "league/work", "league/bad"}) {
    if (!FolderNames(hub / folder).empty()) return std::string(folder) + " not empty";
  }
  // One snapshot a member in the spool, of the last hub sequence, its flow file listing it
  // alone; no flag, marker, temporary or half-written flow file left.
  std::vector<std::string> spool;
  std::vector<std::string> out;
  for (std::size_t board = 0; board < delivered.size(); ++board) {
    const std::string member = "21:1/" + std::to_string(101 + board);
    const std::string name(SnapshotName("QZL", "21:1/100", member, state.HubSequence).view());
    spool.push_back(name);
    char flow[16];
    std::snprintf(flow, sizeof flow, "%08x.clo", 0x10000 | static_cast<int>(101 + board));
    out.push_back(flow);
    if (ReadHostFile(hub / ("out/" + std::string(flow))) != "^" + (hub / ("spool/" + name)) + "\n") {
      return std::string(flow) + " does not list " + name + " alone";
    }
    if (DecodeView(ReadHostFile(hub / ("spool/" + name)))->HubSequence != state.HubSequence) return name + " not the last";
  }
  std::sort(spool.begin(), spool.end());
  for (const char* folder : {"spool", "out"}) {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(hub / folder)) all.push_back(entry.path().filename());
    std::sort(all.begin(), all.end());
    if (all != (std::string(folder) == "spool" ? spool : out)) return std::string(folder) + " holds more or less";
  }
  if (DecodeView(ReadHostFile(hub / "league/view.dat"))->HubSequence != state.HubSequence) {
    return "the hub's own board has not the last snapshot";
  }
  // The players files hub.dat names, and none that a cut-off save left.
  std::vector<std::string> named;
  for (const HubMember& member : state.Members) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.dat", static_cast<unsigned>(member.PlayersFile));
    if (member.PlayersFile != 0) named.push_back(name);
  }
  std::sort(named.begin(), named.end());
  if (FolderNames(hub / "league/players") != named) return "league/players holds more or less than hub.dat names";
  return "";
}

// A hub (21:1/100, with its own board HUB) of `boards` members B1 (21:1/101) on, whose snapshots
// go through the spool and the flow files.
void MakeSpoolHub(const Folder& hub, int boards) {
  for (const char* folder : {"in", "out", "spool"}) testing_support::MakeHostDirectory(hub / folder);
  std::string config = "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\nboard HUB\noutbound " +
                       (hub / "out") + "\nspool " + (hub / "spool") + "\ninbound " + (hub / "in") +
                       "\nseason target 2000000000\nmember 21:1/100 HUB The Hub\nsecret HUB " + SecretText("HUB") + "\n";
  for (int board = 0; board < boards; ++board) {
    const std::string id = "B" + std::to_string(1 + board);
    config += "member 21:1/" + std::to_string(101 + board) + " " + id + " Board\nsecret " + id + " " + SecretText(id) + "\n";
  }
  testing_support::WriteLeagueConfig(hub / "league.cfg", config);
}

// A run killed after it saved hub.dat with every snapshot it sent may leave what it was to
// delete: the snapshot a new one superseded, a temporary of an older one, a players file it
// replaced. The next whole run removes them, though it has nothing to send.
TEST(LeagueToolKillTest, AWholeRunRemovesWhatARunCutOffAfterItsSaveLeft) {
  const auto snapshot = [](std::uint32_t hub_sequence) {
    return std::string(SnapshotName("QZL", "21:1/100", "21:1/101", hub_sequence).view());
  };
  const std::vector<std::pair<std::string, std::string>> leftovers = {
      {"the superseded snapshot", "spool/" + snapshot(1)},
      {"a temporary of an older snapshot", "spool/." + snapshot(1) + ".tmp"},
      {"the replaced players file", "league/players/00000001.dat"},
  };
  for (const auto& [what, leftover] : leftovers) {
    SCOPED_TRACE(what);
    const Folder hub;
    MakeSpoolHub(hub, 1);
    const KilledTosses tosses(hub.path());
    for (std::uint32_t sequence = 1; sequence <= 2; ++sequence) {
      WriteHostFile(hub / ("in/" + BoardPacketFileName(PacketOf(0, sequence))), BoardPacketBytes(PacketOf(0, sequence)));
      ASSERT_EQ(tosses.Finish(), 0);
    }
    ASSERT_EQ(HubMismatch(hub, {2}, 0, 0), "");
    ASSERT_EQ(FolderNames(hub / "league/players"), std::vector<std::string>{"00000002.dat"});
    WriteHostFile(hub / leftover, ReadHostFile(hub / ("spool/" + snapshot(2))));
    ASSERT_EQ(tosses.Finish(), 0);
    EXPECT_EQ(HubMismatch(hub, {2}, 0, 0), "");
  }
}

TEST(LeagueToolKillTest, AHubsTossKilledAtAnyMomentAppliesEveryPacketOnceAndLosesNone) {
  constexpr int kBoards = 3;
  constexpr std::uint32_t kSequences = 40;
  constexpr int kKills = 140;  // with the board's below, over 200
  const Folder hub;
  MakeSpoolHub(hub, kBoards);
  KilledTosses tosses(hub.path());
  tosses.Measure();

  // Each board's packets arrive by and by, some out of order and some twice; the hub's own
  // players play between runs. After half the kills a whole run follows, and then the hub must
  // hold everything delivered so far, exactly once.
  std::vector<std::uint32_t> delivered(kBoards, 0);
  int kills = 0;
  int clash = 0;
  std::int32_t hub_score = 0;
  std::int16_t hub_days = 0;
  std::uniform_int_distribution<int> coin(0, 9);
  const auto deliver = [&hub](const PacketPlan& plan, const std::string& suffix = "") {
    WriteHostFile(hub / ("in/" + BoardPacketFileName(plan) + suffix), BoardPacketBytes(plan));
  };
  while (kills < kKills) {
    for (int board = 0; board < kBoards; ++board) {
      if (delivered[board] == kSequences || coin(tosses.random()) < 5) continue;
      const std::uint32_t next = ++delivered[board];
      // The later one first now and then.
      if (next < kSequences && coin(tosses.random()) == 0) deliver(PacketOf(board, ++delivered[board]));
      deliver(PacketOf(board, next));
      if (coin(tosses.random()) == 0) deliver(PacketOf(board, next), "." + std::to_string(++clash));
    }
    // At most a turn a day of the season and its makeup turns: the hub's own checks hold for them.
    if (hub_days < 30 && coin(tosses.random()) < 3) {
      hub_score += 1000;
      ++hub_days;
      WritePlayers(hub.path(), {Played("HOST", hub_score, hub_days)});
    }
    if (!tosses.Killed()) continue;
    ++kills;
    if (coin(tosses.random()) < 5) {
      ASSERT_EQ(tosses.Finish(), 0);
      ASSERT_EQ(HubMismatch(hub, delivered, hub_score, hub_days), "") << "after kill " << kills;
    }
  }
  EXPECT_EQ(delivered, std::vector<std::uint32_t>(kBoards, kSequences));
  ASSERT_EQ(tosses.Finish(), 0);
  EXPECT_EQ(HubMismatch(hub, delivered, hub_score, hub_days), "");
  const std::string before = ReadHostFile(hub / "league/hub.dat");
  ASSERT_EQ(tosses.Finish(), 0);
  EXPECT_EQ(ReadHostFile(hub / "league/hub.dat"), before) << "a run with nothing new changes nothing";
}

// What a board that has counted everything and sent it should hold and leave, and is not: ""
// when all is as it should be. Its players (who joined after the board did) have `scores` in
// `days`; snapshots 1 to `hub_sequence` arrived.
std::string BoardMismatch(const Folder& board, const std::vector<PacketPlayer>& players, std::uint32_t hub_sequence) {
  BoardState state;
  String message;
  if (ReadBoardState(GameFiles(board.path()), state, message) != BoardStateStatus::kRead) return "state.dat";
  // Sequence counts the packets made and Queued the last one handed to the mailer; after a whole
  // run they must agree.
  if (state.Queued != state.Sequence) return "the last packet did not reach the mailer";
  if (state.HubSequence != hub_sequence) return "hub sequence " + std::to_string(state.HubSequence);
  std::vector<std::string> spooled;
  for (const auto& entry : std::filesystem::directory_iterator(board / "spool")) spooled.push_back(entry.path().filename());
  // Each packet holds totals, so only the newest may wait: an older one still in the spool would
  // be sent for nothing.
  if (spooled.size() != 1) return std::to_string(spooled.size()) + " files in the spool";
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(board / "out")) out.push_back(entry.path().filename());
  // The board sends only to its hub, 21:1/100, and node 100 is 64 in hexadecimal, so there is just
  // this one flow file.
  if (out != std::vector<std::string>{"00010064.clo"}) return "the outbound holds more or less than the flow file";
  if (ReadHostFile(board / "out/00010064.clo") != "^" + (board / ("spool/" + spooled[0])) + "\n") {
    return "the flow file does not list the packet alone";
  }
  const std::string bytes = ReadHostFile(board / ("spool/" + spooled[0]));
  BoardPacket packet;
  DecodeReason reason;
  if (!DecodeBoardPacket({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, packet, reason)) {
    return "the packet: " + std::string(reason.view());
  }
  if (packet.Header.Sequence != state.Sequence) return "the packet is not of the last sequence";
  std::vector<PacketPlayer> sent;
  BoardPacketPlayers walk(packet);
  BoardPacketPlayer player;
  while (walk.Next(player)) sent.push_back({std::string(player.Name.view()), player.Points, player.Turns});
  // Players of equal points may come in either order.
  std::vector<std::string> sent_lines = PlayerLines(sent);
  // Both lists are sorted as text here, so this step compares names and totals only; the order in
  // the packet is checked below on `sent`, which stays as it was read.
  std::vector<std::string> expected_lines = PlayerLines(players);
  std::sort(sent_lines.begin(), sent_lines.end());
  std::sort(expected_lines.begin(), expected_lines.end());
  if (sent_lines != expected_lines) return "the packet holds other totals";
  for (std::size_t i = 1; i < sent.size(); ++i) {
    if (sent[i].points > sent[i - 1].points) return "the packet's players are not by rank";
  }
  for (const char* folder : {"in", "league/work", "league/bad"}) {
    if (!FolderNames(board / folder).empty()) return std::string(folder) + " not empty";
  }
  // Before the first snapshot has arrived there is no view to compare with, so the file is not
  // read.
  if (hub_sequence > 0 && DecodeView(ReadHostFile(board / "league/view.dat"))->HubSequence != hub_sequence) {
    return "view.dat is not the last snapshot";
  }
  return "";
}

TEST(LeagueToolKillTest, ABoardsTossKilledAtAnyMomentCountsEveryTurnOnceAndSendsTheLast) {
  constexpr int kKills = 70;
  const Folder board;
  for (const char* folder : {"in", "out", "spool"}) testing_support::MakeHostDirectory(board / folder);
  testing_support::WriteLeagueConfig(board / "league.cfg",
                                     "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                     "outbound " + (board / "out") + "\nspool " + (board / "spool") + "\ninbound " +
                                         (board / "in") + "\nsecret " + SecretText("B1") + "\n");
  KilledTosses tosses(board.path());
  tosses.Measure();  // the board joins: no players yet

  // Two players play between runs; now and then a snapshot arrives. After half the kills a
  // whole run follows, and then the board's packet must hold every turn exactly once.
  std::int32_t scores[2] = {0, 0};
  std::int16_t days[2] = {0, 0};
  std::uint32_t hub_sequence = 0;
  std::uniform_int_distribution<int> coin(0, 9);
  const auto expected = [&] {
    std::vector<PacketPlayer> players;
    for (int i = 0; i < 2; ++i) {
      if (days[i] > 0) players.push_back({i == 0 ? "ANN" : "BOB", scores[i], days[i]});
    }
    if (players.size() == 2 && players[1].points > players[0].points) std::swap(players[0], players[1]);
    return players;
  };
  int kills = 0;
  while (kills < kKills) {
    if (coin(tosses.random()) < 4) {
      const int player = coin(tosses.random()) % 2;
      scores[player] += 500 + 100 * player;
      ++days[player];
      WritePlayers(board.path(), {Played("ANN", scores[0], days[0]), Played("BOB", scores[1], days[1])});
    }
    if (coin(tosses.random()) == 0) {
      ++hub_sequence;
      WriteHostFile(board / ("in/" + std::to_string(hub_sequence) + ".qls"),
                    testing_support::SnapshotBytes(*testing_support::HubView(hub_sequence, 1)));
    }
    if (!tosses.Killed()) continue;
    ++kills;
    if (coin(tosses.random()) < 5) {
      ASSERT_EQ(tosses.Finish(), 0);
      ASSERT_EQ(BoardMismatch(board, expected(), hub_sequence), "") << "after kill " << kills;
    }
  }
  ASSERT_EQ(tosses.Finish(), 0);
  EXPECT_EQ(BoardMismatch(board, expected(), hub_sequence), "");
}

}  // namespace
