#include "tools/league_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

#include "game/data/player_file.h"
#include "game/league/board_state.h"
#include "game/league/board_totals.h"
#include "game/league/hub_league.h"
#include "game/league/league_packet.h"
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
using testing_support::PacketSpec;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

Outcome RunTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "quizlord-league");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunLeagueTool(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

// A temporary directory that is removed again.
class Folder {
 public:
  Folder() : path_(testing_support::MakeTempDirectory("quizlord-league")) {}
  ~Folder() { testing_support::RemoveTempDirectory(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A player file of these records, put in place as the game does (written aside, renamed over).
void WritePlayers(const std::string& directory, const std::vector<PlayerRecord>& players) {
  std::string bytes(players.size() * kPlayerRecordSize, '\0');
  for (std::size_t i = 0; i < players.size(); ++i) {
    EncodePlayerRecord(players[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kPlayerRecordSize);
  }
  WriteHostFile(directory + "/newuser.dat", bytes);
  std::filesystem::rename(directory + "/newuser.dat", directory + "/user.dat");
}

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
    if (!each.config.empty()) WriteHostFile(game / "league.cfg", each.config);
    const Outcome outcome = RunTool(each.arguments);
    EXPECT_EQ(outcome.code, each.code);
    EXPECT_EQ(outcome.err.substr(0, each.err.size()), each.err);
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(LeagueToolTest, StatusTellsWhatTheTossesLeft) {
  const Folder net;
  for (const char* folder : {"board", "hub", "in", "out", "spool", "hubin", "box"}) {
    testing_support::MakeHostDirectory(net / folder);
  }
  WriteHostFile(net / "board/league.cfg", "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                          "outbound " + (net / "out") + "\nspool " + (net / "spool") +
                                          "\ninbound " + (net / "in") + "\n");
  WriteHostFile(net / "hub/league.cfg", "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\nfilebox " +
                                            (net / "box") + "\ninbound " + (net / "hubin") +
                                            "\nmember 21:1/101 B1 Board One\n");
  WritePlayers(net / "board", {});
  ASSERT_EQ(RunTool({"toss", net / "board"}).code, 0);
  WritePlayers(net / "board", {Played("ANN", 1000, 1)});
  const Outcome toss = RunTool({"toss", net / "board"});
  ASSERT_EQ(toss.code, 0) << toss.err;
  EXPECT_NE(toss.out.find("new turns counted; packet sent"), std::string::npos) << toss.out;
  const Outcome board = RunTool({"status", net / "board"});
  ASSERT_EQ(board.code, 0) << board.err;
  const std::vector<std::string> spooled = FolderNames(net / "spool");
  ASSERT_EQ(spooled.size(), 2u - 1u);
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
                                  std::string(", players 1\n"), "filebox " + (net / "box/21.1.101") + ": 1 waiting",
                                  std::string("bad packets: 1 ")}) {
    EXPECT_NE(hub.out.find(line), std::string::npos) << line << "in:\n" << hub.out;
  }
}

// ---------------------------------------------------------------------------------------------
// The real program killed at random moments of its runs.

class KilledTosses {
 public:
  explicit KilledTosses(std::string directory) : directory_(std::move(directory)) {
    const char* seed = std::getenv("QUIZLORD_TEST_SEED");
    random_.seed(seed != nullptr ? static_cast<unsigned>(std::atoi(seed)) : 20261225u);
  }

  // A whole run; its exit code.
  int Finish() const { return testing_support::WaitChild(Start()); }

  // A run killed after a random part of `longest_us`; true when the kill came before its end.
  bool Killed(int longest_us) {
    const int pid = Start();
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, longest_us)(random_)));
    testing_support::KillChild(pid);
    const int code = testing_support::WaitChild(pid);
    EXPECT_TRUE(code == 0 || code == 128 + SIGKILL) << "exit " << code;
    return code == 128 + SIGKILL;
  }

  // How long a whole run takes, in microseconds (the longest of a few).
  int Measure() const {
    int longest = 1;
    for (int i = 0; i < 3; ++i) {
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(Finish(), 0);
      const auto took = std::chrono::steady_clock::now() - started;
      longest = std::max(longest, static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    }
    return longest;
  }

  std::mt19937& random() { return random_; }

 private:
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
};

std::vector<std::string> PlayerLines(const std::vector<HubPlayer>& players) {
  std::vector<std::string> lines;
  for (const HubPlayer& player : players) {
    lines.push_back(std::string(player.Name.view()) + " " + std::to_string(player.Points) + " " +
                    std::to_string(player.Turns));
  }
  return lines;
}

std::vector<std::string> PlayerLines(const std::vector<PacketPlayer>& players) {
  std::vector<std::string> lines;
  for (const PacketPlayer& player : players) {
    lines.push_back(player.name + " " + std::to_string(player.points) + " " + std::to_string(player.turns));
  }
  return lines;
}

// Board b's packet of sequence s: three players whose totals grow with s.
PacketSpec PacketOf(int board, std::uint32_t sequence) {
  PacketSpec spec;
  spec.sender = "21:1/" + std::to_string(101 + board);
  spec.board = "B" + std::to_string(1 + board);
  spec.incarnation = 0xB0 + static_cast<std::uint64_t>(board);
  spec.sequence = sequence;
  for (int player = 0; player < 3; ++player) {
    spec.players.push_back({"P" + std::to_string(board) + "-" + std::to_string(player),
                            static_cast<std::int32_t>(100 * sequence * static_cast<std::uint32_t>(3 - player)),
                            static_cast<std::int16_t>(1 + sequence / 4)});
  }
  return spec;
}

TEST(LeagueToolKillTest, AHubsTossKilledAtAnyMomentAppliesEveryPacketOnceAndLosesNone) {
  constexpr int kBoards = 4;
  constexpr std::uint32_t kSequences = 40;
  constexpr int kKills = 200;
  const Folder hub;
  for (const char* folder : {"in", "out", "spool"}) testing_support::MakeHostDirectory(hub / folder);
  std::string config = "league QZL\nname Test League\naddress 21:1/100\nhub 21:1/100\nboard HUB\noutbound " +
                       (hub / "out") + "\nspool " + (hub / "spool") + "\ninbound " + (hub / "in") +
                       "\nseason target 2000000000\nmember 21:1/100 HUB The Hub\n";
  for (int board = 0; board < kBoards; ++board) {
    config += "member 21:1/" + std::to_string(101 + board) + " B" + std::to_string(1 + board) + " Board\n";
  }
  WriteHostFile(hub / "league.cfg", config);
  KilledTosses tosses(hub.path());
  const int longest_us = tosses.Measure();

  // Each board's packets arrive by and by, some out of order and some twice; the hub's own
  // players play between runs.
  std::vector<std::uint32_t> delivered(kBoards, 0);
  int kills = 0;
  int clash = 0;
  std::int32_t hub_score = 0;
  std::int16_t hub_days = 0;
  std::uniform_int_distribution<int> coin(0, 9);
  while (kills < kKills) {
    for (int board = 0; board < kBoards; ++board) {
      if (delivered[board] == kSequences || coin(tosses.random()) < 5) continue;
      std::uint32_t next = ++delivered[board];
      // The later one first now and then.
      if (next < kSequences && coin(tosses.random()) == 0) {
        next = ++delivered[board];
        WriteHostFile(hub / ("in/" + BoardPacketFileName(PacketOf(board, next))), BoardPacketBytes(PacketOf(board, next)));
        --next;
      }
      const PacketSpec spec = PacketOf(board, next);
      WriteHostFile(hub / ("in/" + BoardPacketFileName(spec)), BoardPacketBytes(spec));
      if (coin(tosses.random()) == 0) {
        WriteHostFile(hub / ("in/" + BoardPacketFileName(spec) + "." + std::to_string(++clash)), BoardPacketBytes(spec));
      }
    }
    // At most a turn a day of the season and its makeup turns: the hub's own checks hold for them.
    if (hub_days < 30 && coin(tosses.random()) < 3) {
      hub_score += 1000;
      ++hub_days;
      WritePlayers(hub.path(), {Played("HOST", hub_score, hub_days)});
    }
    if (tosses.Killed(longest_us)) ++kills;
  }
  for (int board = 0; board < kBoards; ++board) {
    for (std::uint32_t sequence = delivered[board] + 1; sequence <= kSequences; ++sequence) {
      const PacketSpec spec = PacketOf(board, sequence);
      WriteHostFile(hub / ("in/" + BoardPacketFileName(spec)), BoardPacketBytes(spec));
    }
  }
  ASSERT_EQ(tosses.Finish(), 0);
  ASSERT_EQ(tosses.Finish(), 0);

  HubState state;
  std::string message;
  ASSERT_TRUE(ReadHubState(GameFiles(hub.path()), state, message)) << message;
  for (int board = 0; board < kBoards; ++board) {
    SCOPED_TRACE("board " + std::to_string(board));
    const HubMember* member = FindMember(state, "21:1/" + std::to_string(101 + board));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->LastSequence, kSequences);
    EXPECT_EQ(PlayerLines(member->Current), PlayerLines(PacketOf(board, kSequences).players));
  }
  const HubMember* own = FindMember(state, "21:1/100");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(PlayerLines(own->Current), std::vector<std::string>{"HOST " + std::to_string(hub_score) + " " +
                                                                std::to_string(hub_days)});
  EXPECT_EQ(FolderNames(hub / "in"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames(hub / "league/work"), std::vector<std::string>{});
  EXPECT_EQ(BadPackets(hub.path()), (std::map<std::string, std::string>{}));

  // One snapshot a member in the spool, of the last hub sequence, and its flow file listing it
  // alone; no flag, temporary or half-written flow file left.
  std::vector<std::string> flows;
  std::vector<std::string> expected_spool;
  for (int board = 0; board < kBoards; ++board) {
    const std::string member = "21:1/" + std::to_string(101 + board);
    const std::string name(SnapshotName("QZL", "21:1/100", member, state.HubSequence).view());
    expected_spool.push_back(name);
    char flow[16];
    std::snprintf(flow, sizeof flow, "%08x.clo", 0x10000 | (101 + board));
    flows.push_back(flow);
    EXPECT_EQ(ReadHostFile(hub / ("out/" + std::string(flow))), "^" + (hub / ("spool/" + name)) + "\n");
    EXPECT_EQ(DecodeView(ReadHostFile(hub / ("spool/" + name)))->HubSequence, state.HubSequence);
  }
  std::sort(expected_spool.begin(), expected_spool.end());
  EXPECT_EQ(FolderNames(hub / "spool"), expected_spool);
  std::vector<std::string> all_spool;
  for (const auto& entry : std::filesystem::directory_iterator(hub / "spool")) all_spool.push_back(entry.path().filename());
  EXPECT_EQ(all_spool.size(), expected_spool.size());
  EXPECT_EQ(FolderNames(hub / "out"), flows);
  EXPECT_EQ(DecodeView(ReadHostFile(hub / "league/view.dat"))->HubSequence, state.HubSequence);
}

TEST(LeagueToolKillTest, ABoardsTossKilledAtAnyMomentCountsEveryTurnOnceAndSendsTheLast) {
  constexpr int kKills = 100;
  const Folder board;
  for (const char* folder : {"in", "out", "spool"}) testing_support::MakeHostDirectory(board / folder);
  WriteHostFile(board / "league.cfg", "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                      "outbound " + (board / "out") + "\nspool " + (board / "spool") +
                                      "\ninbound " + (board / "in") + "\n");
  KilledTosses tosses(board.path());
  const int longest_us = tosses.Measure();  // the board joins: no players yet

  // Two players play between runs; now and then a snapshot arrives.
  std::int32_t scores[2] = {0, 0};
  std::int16_t days[2] = {0, 0};
  std::uint32_t hub_sequence = 0;
  std::uniform_int_distribution<int> coin(0, 9);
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
    if (tosses.Killed(longest_us)) ++kills;
  }
  ASSERT_EQ(tosses.Finish(), 0);
  ASSERT_EQ(tosses.Finish(), 0);

  BoardState state;
  String message;
  ASSERT_EQ(ReadBoardState(GameFiles(board.path()), state, message), BoardStateStatus::kRead) << message.view();
  EXPECT_EQ(state.Queued, state.Sequence);
  EXPECT_EQ(state.HubSequence, hub_sequence);
  const std::vector<std::string> spooled = FolderNames(board / "spool");
  ASSERT_EQ(spooled.size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board / "spool"), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(ReadHostFile(board / "out/00010064.clo"), "^" + (board / ("spool/" + spooled[0])) + "\n");
  EXPECT_EQ(FolderNames(board / "out"), std::vector<std::string>{"00010064.clo"});
  const std::string bytes = ReadHostFile(board / ("spool/" + spooled[0]));
  BoardPacket packet;
  DecodeReason reason;
  ASSERT_TRUE(DecodeBoardPacket({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, packet, reason))
      << reason.view();
  EXPECT_EQ(packet.Header.Sequence, state.Sequence);
  std::vector<PacketPlayer> sent;
  BoardPacketPlayers players(packet);
  BoardPacketPlayer player;
  while (players.Next(player)) sent.push_back({std::string(player.Name.view()), player.Points, player.Turns});
  // The players joined after the board did: everything they scored counts, once.
  std::vector<PacketPlayer> expected = {{"ANN", scores[0], days[0]}, {"BOB", scores[1], days[1]}};
  if (scores[1] > scores[0]) std::swap(expected[0], expected[1]);
  std::erase_if(expected, [](const PacketPlayer& each) { return each.turns == 0; });
  EXPECT_EQ(PlayerLines(sent), PlayerLines(expected));
  EXPECT_EQ(FolderNames(board / "in"), std::vector<std::string>{});
  EXPECT_EQ(FolderNames(board / "league/work"), std::vector<std::string>{});
  if (hub_sequence > 0) {
    EXPECT_EQ(DecodeView(ReadHostFile(board / "league/view.dat"))->HubSequence, hub_sequence);
  }
}

}  // namespace
