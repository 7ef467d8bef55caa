// A board that loses its league/ folder joins its league again under a new incarnation; the
// hub takes the new one's totals in place of the old, and a packet of the old incarnation that
// the mailer delivers only afterwards changes nothing. No mailer runs: the test carries the
// files from one system's outbound to the other's inbound as a mailer would.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/door_environment.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/league_files.h"
#include "tests/e2e/league_network.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"
#include "tests/support/league_secret.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::Verdict;
using e2e::WriteFile;

constexpr const char* kHubAddress = "21:1/100@fsxnet";
constexpr const char* kBoardAddress = "21:1/101@fsxnet";
constexpr const char* kHubStem = "00010064";    // 1/100 in the board's outbound
constexpr const char* kBoardStem = "00010065";  // 1/101 in the hub's outbound

struct Carried {
  std::string name;
  std::string bytes;
};

// What a mailer does with the crash flow file `stem`.clo of `outbound`: each file it lists goes
// to `inbound` under its own name (a "^" line's file is deleted once sent), then the flow file
// goes. The files, as they were sent.
std::vector<Carried> CarryMail(const std::string& outbound, const std::string& stem, const std::string& inbound) {
  std::vector<Carried> carried;
  const std::string flow = outbound + "/" + stem + ".clo";
  const std::string list = ReadFile(flow);
  if (list == "<missing>") return carried;
  std::size_t start = 0;
  for (std::size_t end; (end = list.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = list.substr(start, end - start);
    if (line.empty() || line[0] == '~') continue;
    const bool remove = line[0] == '^';
    const std::string path = line[0] == '^' || line[0] == '#' ? line.substr(1) : line;
    const Carried file{fs::path(path).filename().string(), ReadFile(path)};
    WriteFile(inbound + "/" + file.name, file.bytes);
    if (remove) fs::remove(path);
    carried.push_back(file);
  }
  fs::remove(flow);
  return carried;
}

class LeagueRejoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    root_ = testing_support::MakeTempDirectory("quizlord-league-rejoin");
    board_ = e2e::MakeGameDirectory();
    hub_ = e2e::MakeGameDirectory();
    e2e::WriteTurnBanks(board_);
    WriteFile(board_ + "/history.dat", e2e::HistoryText("NOBODY", 0, "NOBODY", 0, 12, 1));
    for (const char* folder : {"board/out", "board/spool", "board/in", "hub/out", "hub/spool", "hub/in"}) {
      fs::create_directories(Folder(folder));
    }
    testing_support::WriteLeagueConfig(board_ + "/league.cfg", std::string("league AGAIN\nname The Returning Board\nboard BACK\n") +
                                          "address " + kBoardAddress + "\nhub " + kHubAddress +
                                          "\noutbound " + Folder("board/out") + "\nspool " + Folder("board/spool") +
                                          "\ninbound " + Folder("board/in") + "\nbulletin league.asc\nsecret " +
                                          testing_support::SecretText("BACK") + "\n");
    testing_support::WriteLeagueConfig(hub_ + "/league.cfg", std::string("league AGAIN\nname The Rejoin League\naddress ") + kHubAddress +
                                        "\nhub " + kHubAddress + "\noutbound " + Folder("hub/out") +
                                        "\nspool " + Folder("hub/spool") + "\ninbound " + Folder("hub/in") +
                                        "\nmember " + kBoardAddress + " BACK The Returning Board\nsecret BACK " +
                                        testing_support::SecretText("BACK") + "\n");
  }
  void TearDown() override {
    for (const std::string& directory : {board_, hub_, root_}) {
      if (!directory.empty()) e2e::RemoveDirectory(directory);
    }
  }

  std::string Folder(const std::string& name) const { return root_ + "/" + name; }

  // `name` plays a turn on the board on December `day`: two right answers, 2000 points.
  void PlayTurn(const std::string& name, int day) {
    SCOPED_TRACE(name);
    e2e::RunOptions options;
    options.directory = board_;
    options.args = {"DOOR.CFG", "/L"};
    options.env = e2e::FakeDateEnvironment("2026-12-" + std::to_string(day) + " 10:00:00");
    options.stderr_path = board_ + "/door.err";
    e2e::PtySession door(options);
    e2e::LogOnToMenu(door, name);
    ASSERT_FALSE(HasFatalFailure());
    e2e::TurnDialogue turn(door);
    ASSERT_TRUE(turn.Play("P", e2e::TurnBanksAnswers(Verdict::kWrong)));
    ASSERT_TRUE(turn.Decline());
    door.Type("E");
    ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << door.screen().Text();
    door.Type(" ");
    ASSERT_EQ(door.WaitForExit(), 0);
  }

  // The board's packet waiting for the hub: taken out of the spool and its flow file, as the
  // mailer takes it, and kept by the test.
  Carried TakeBoardPacket() {
    std::vector<Carried> carried = CarryMail(Folder("board/out"), kHubStem, Folder("taken"));
    EXPECT_EQ(carried.size(), 1u) << ReadFile(board_ + "/league/league.log");
    return carried.empty() ? Carried{} : carried.back();
  }

  // `packet` arrives at the hub, which tosses; its snapshot goes to the board, which tosses
  // too. The board's plain league bulletin afterwards.
  std::string Deliver(const Carried& packet) {
    WriteFile(Folder("hub/in") + "/" + packet.name, packet.bytes);
    const e2e::ToolRun hub = e2e::RunLeagueTool({"toss", hub_});
    EXPECT_EQ(hub.code, 0) << hub.output;
    CarryMail(Folder("hub/out"), kBoardStem, Folder("board/in"));
    const e2e::ToolRun board = e2e::RunLeagueTool({"toss", board_});
    EXPECT_EQ(board.code, 0) << board.output;
    return ReadFile(board_ + "/league.asc");
  }

  std::uint64_t Incarnation() const {
    return std::stoull(e2e::ReadKeyValues(ReadFile(board_ + "/league/state.dat"))["incarnation"], nullptr, 16);
  }

  std::string root_;
  std::string board_;
  std::string hub_;
};

TEST_F(LeagueRejoinTest, TheHubIgnoresTheOldIncarnationsPacketsThatArriveAfterTheNewOnes) {
  fs::create_directories(Folder("taken"));
  PlayTurn("Ann Early", 10);
  const Carried first = TakeBoardPacket();
  const std::uint64_t old_incarnation = Incarnation();
  ASSERT_NE(Deliver(first).find("ANN EARLY"), std::string::npos) << ReadFile(board_ + "/league.asc");

  // Another turn under the old incarnation, whose packet the mailer is still carrying when the
  // board loses its league folder.
  PlayTurn("Cal Late", 10);
  const Carried in_transit = TakeBoardPacket();
  std::string why;
  ASSERT_TRUE(e2e::ReadBoardPacket(in_transit.bytes, why)) << why;
  EXPECT_EQ(e2e::ReadBoardPacket(in_transit.bytes, why)->incarnation, old_incarnation);

  fs::remove_all(board_ + "/league");
  PlayTurn("Bob Again", 11);
  ASSERT_NE(Incarnation(), old_incarnation) << "joined again";
  const Carried rejoined = TakeBoardPacket();
  std::optional<e2e::BoardPacketFile> packet = e2e::ReadBoardPacket(rejoined.bytes, why);
  ASSERT_TRUE(packet) << why;
  // Points from before a board joins do not count: the new incarnation sends Bob's alone.
  ASSERT_EQ(packet->players.size(), 1u);
  EXPECT_EQ(packet->players[0], (e2e::LeagueTotal{"BOB AGAIN", 2000, 1}));

  std::string bulletin = Deliver(rejoined);
  EXPECT_NE(bulletin.find("BOB AGAIN"), std::string::npos) << bulletin;
  EXPECT_EQ(bulletin.find("ANN EARLY"), std::string::npos) << "the old incarnation's players are replaced:\n"
                                                            << bulletin;

  // The old incarnation's packet, of a later sequence than any the hub applied from it, comes
  // only now: it is dropped, not put aside as bad, and the member stays the new incarnation.
  const std::string log_before = ReadFile(hub_ + "/league/league.log");
  bulletin = Deliver(in_transit);
  EXPECT_NE(bulletin.find("BOB AGAIN"), std::string::npos) << bulletin;
  EXPECT_EQ(bulletin.find("CAL LATE"), std::string::npos) << bulletin;
  const std::string log = ReadFile(hub_ + "/league/league.log");
  EXPECT_NE(log.find("packet " + in_transit.name + " dropped: old incarnation", log_before.size()), std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(hub_ + "/league/bad") && !fs::is_empty(hub_ + "/league/bad"));
  EXPECT_TRUE(fs::is_empty(Folder("hub/in"))) << "claimed and deleted";
  const e2e::ToolRun status = e2e::RunLeagueTool({"status", hub_});
  char member[96];
  std::snprintf(member, sizeof member, "incarnation %016llx, last sequence 1,",
                static_cast<unsigned long long>(Incarnation()));
  EXPECT_NE(status.output.find(member), std::string::npos) << status.output;
}

}  // namespace
