// The league as sysops run it: a hub and three boards, each a game directory with its league.cfg
// and its own binkd on loopback, linked by session passwords; one board is in another zone and
// another domain than the hub. Callers play on every board; the doors queue the boards' totals,
// the mailers carry them, binkd's exec hook runs the league tool's toss on each arrival, and
// every board's league standings (the L screen and the league bulletins) come to list the players
// of all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/league_network.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"
#include "tests/support/league_secret.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::ReadFile;
using e2e::Verdict;
using e2e::WriteFile;
using std::chrono::steady_clock;

constexpr const char* kHubAddress = "21:1/100@fsxnet";

struct Board {
  const char* id;
  const char* name;
  const char* address;
  const char* mailer;  // its node's folder under the network's
};
const Board kBoards[] = {{"ALPHA", "Alpha Board", "21:1/101@fsxnet", "alpha"},
                         {"BETA", "Beta Board", "21:1/102@fsxnet", "beta"},
                         {"GAMMA", "Gamma Board", "2:250/10@fidonet", "gamma"}};

// A caller's turn on a board: which answers are right decides the points (a turn of three right
// answers also gets the time bonus, so its points are taken from user.dat).
struct Caller {
  const char* name;
  int board;  // index into kBoards
  std::vector<e2e::TurnAnswer> answers;
};

std::vector<Caller> Callers() {
  std::vector<e2e::TurnAnswer> one_right = e2e::TurnBanksAnswers(Verdict::kWrong);
  one_right[1] = {"Water boils", "f\r", Verdict::kWrong};
  std::vector<e2e::TurnAnswer> last_two_right = e2e::TurnBanksAnswers(Verdict::kRight);
  last_two_right[0] = {"a) Berlin  b) Paris  c) Rome", "a\r", Verdict::kWrong};
  return {{"Ann Alpha", 0, e2e::TurnBanksAnswers(Verdict::kRight)},
          {"Bea Beta", 1, e2e::TurnBanksAnswers(Verdict::kWrong)},
          {"Al Alpha", 0, one_right},
          {"Gil Gamma", 2, last_two_right}};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line of `text` that holds `name`; empty when none does.
std::string LineWith(const std::string& text, const std::string& name) {
  std::size_t at = text.find(name);
  if (at == std::string::npos) return "";
  std::size_t start = text.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t end = text.find('\n', at);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Whether `line` holds `number` as a number of its own (not inside a longer one).
bool HoldsNumber(const std::string& line, long number) {
  const std::string digits = std::to_string(number);
  for (std::size_t at = line.find(digits); at != std::string::npos; at = line.find(digits, at + 1)) {
    bool before = at > 0 && std::isdigit(static_cast<unsigned char>(line[at - 1]));
    bool after = at + digits.size() < line.size() && std::isdigit(static_cast<unsigned char>(line[at + digits.size()]));
    if (!before && !after) return true;
  }
  return false;
}

class LeagueMailerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::BinkdProgram().empty()) GTEST_SKIP() << "binkd is not installed: apt-get install binkd";
    root_ = testing_support::MakeTempDirectory("quizlord-league");
    network_ = std::make_unique<e2e::MailerNetwork>(root_ + "/ftn");
    hub_ = network_->Add("hub", kHubAddress);
    hub_directory_ = e2e::MakeGameDirectory();
    for (const Board& board : kBoards) {
      int node = network_->Add(board.mailer, board.address);
      network_->Link(hub_, node, std::string("PW") + board.id);
      board_nodes_.push_back(node);
      board_directories_.push_back(e2e::MakeGameDirectory());
      e2e::WriteTurnBanks(board_directories_.back());
    }
    WriteHubConfig();
    for (std::size_t i = 0; i < std::size(kBoards); ++i) WriteBoardConfig(i);
    // Each arrival is tossed as soon as the session that brought it ends.
    network_->OnArrival(hub_, std::string(QUIZLORD_LEAGUE_TOOL) + " toss " + hub_directory_, "*.qlb");
    for (std::size_t i = 0; i < std::size(kBoards); ++i) {
      network_->OnArrival(board_nodes_[i], std::string(QUIZLORD_LEAGUE_TOOL) + " toss " + board_directories_[i],
                          "*.qls");
    }
  }

  void TearDown() override {
    // Every mailer is ended first, whatever the test's outcome, so that none writes into the
    // folders while they are removed.
    if (network_) network_->Stop();
    for (const std::string& directory : board_directories_) e2e::RemoveDirectory(directory);
    if (!hub_directory_.empty()) e2e::RemoveDirectory(hub_directory_);
    if (!root_.empty()) e2e::RemoveDirectory(root_);
  }

  void WriteHubConfig() {
    const e2e::MailerNode& hub = network_->node(hub_);
    std::string config =
        "; The hub of the loopback league: it runs no door of its own\n"
        "league LOOP\n"
        "name Loopback Quiz League\n"
        "address " + hub.address + "\n"
        "hub " + hub.address + "\n"
        "outbound " + hub.outbound() + "\n"
        "spool " + hub.spool() + "\n"
        "inbound " + hub.inbound() + "\n"
        "flavour crash\n"
        "season monthly\n"
        "grace 72\n"
        // The fidonet board's snapshots go where the hub's binkd keeps that domain.
        "domain fidonet " + hub.outbound("fidonet") + " 2\n";
    for (const Board& board : kBoards) {
      config += std::string("member ") + board.address + " " + board.id + " " + board.name + "\n";
      config += std::string("secret ") + board.id + " " + testing_support::SecretText(board.id) + "\n";
    }
    testing_support::WriteLeagueConfig(hub_directory_ + "/league.cfg", config);
  }

  void WriteBoardConfig(std::size_t i) {
    const e2e::MailerNode& node = network_->node(board_nodes_[i]);
    testing_support::WriteLeagueConfig(board_directories_[i] + "/league.cfg",
              std::string("league loop  ; any letter case\n"
                          "name ") + kBoards[i].name + "\n"
              "board " + kBoards[i].id + "\n"
              "address " + node.address + "\n"
              "hub " + kHubAddress + "\n"
              "outbound " + node.outbound() + "\n"
              "spool " + node.spool() + "\n"
              "inbound " + node.inbound() + "\n"
              "bulletin league.ans\n"
              "bulletin league.asc\n"
              "bulletin league.bbs\n"
              "secret " + testing_support::SecretText(kBoards[i].id) + "\n");
  }

  e2e::RunOptions Door(std::size_t board) const {
    e2e::RunOptions options;
    options.directory = board_directories_[board];
    options.args = {"DOOR.CFG", "/L"};
    options.stderr_path = board_directories_[board] + "/door.err";
    return options;
  }

  void PlayTurn(const Caller& caller) {
    SCOPED_TRACE(caller.name);
    e2e::PtySession door(Door(static_cast<std::size_t>(caller.board)));
    e2e::LogOnToMenu(door, caller.name);
    ASSERT_FALSE(HasFatalFailure());
    e2e::TurnDialogue turn(door);
    ASSERT_TRUE(turn.Play("P", caller.answers));
    ASSERT_TRUE(turn.Decline());
    door.Type("E");
    ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << door.screen().Text();
    door.Type(" ");
    ASSERT_EQ(door.WaitForExit(), 0);
  }

  // A player of the league as the boards' files say it should be listed.
  struct Listed {
    std::string name;  // as user.dat stores it
    std::string board;
    long points;
  };
  std::vector<Listed> Expected() const {
    std::vector<Listed> expected;
    for (std::size_t i = 0; i < std::size(kBoards); ++i) {
      for (const e2e::Player& p : e2e::ReadPlayers(ReadFile(board_directories_[i] + "/user.dat"))) {
        expected.push_back({p.name, kBoards[i].id, static_cast<long>(p.score)});
      }
    }
    // Equal points are ranked in the order of the hub's member lines, as the boards are listed.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Listed& a, const Listed& b) { return a.points > b.points; });
    return expected;
  }

  // Whether the board's plain league bulletin lists every player of `expected` with their board
  // and points.
  bool BulletinListsAll(std::size_t board, const std::vector<Listed>& expected) const {
    const std::string bulletin = ReadFile(board_directories_[board] + "/league.asc");
    for (const Listed& p : expected) {
      const std::string line = LineWith(bulletin, p.name);
      if (!Contains(line, p.board) || !HoldsNumber(line, p.points)) return false;
    }
    return true;
  }

  // What went on, for a failure's message: the mailers' logs, each directory's league log and
  // the league tool's and doors' messages.
  std::string Diagnostics() const {
    std::string text = network_->Logs();
    text += "--- hub league.log:\n" + ReadFile(hub_directory_ + "/league/league.log");
    for (std::size_t i = 0; i < board_directories_.size(); ++i) {
      text += std::string("--- ") + kBoards[i].id + " league.log:\n" +
              ReadFile(board_directories_[i] + "/league/league.log") + "--- door.err:\n" +
              ReadFile(board_directories_[i] + "/door.err");
    }
    return text;
  }

  std::string root_;
  std::unique_ptr<e2e::MailerNetwork> network_;
  int hub_ = -1;
  std::string hub_directory_;
  std::vector<int> board_nodes_;
  std::vector<std::string> board_directories_;
};

TEST_F(LeagueMailerTest, TurnsOnEveryBoardReachEveryBoardsStandingsThroughTheMailers) {
  std::string why;
  ASSERT_TRUE(network_->Start(why)) << why;
  for (const Caller& caller : Callers()) {
    PlayTurn(caller);
    ASSERT_FALSE(HasFatalFailure()) << Diagnostics();
  }
  const std::vector<Listed> expected = Expected();
  ASSERT_EQ(expected.size(), Callers().size());

  // Two polls of each mailer carry the last turn's totals to the hub and the snapshot back; the
  // bound is only a guard against a league that never gets there.
  const auto played = steady_clock::now();
  const auto until = played + std::chrono::seconds(60);
  // The hub's cron runs its toss as well (every few seconds here): a snapshot that waited while a
  // member's mailer session held its busy flag goes with the next run.
  bool arrived = false;
  auto next_cron = played;
  while (!arrived && steady_clock::now() < until) {
    arrived = true;
    for (std::size_t i = 0; i < std::size(kBoards); ++i) arrived = arrived && BulletinListsAll(i, expected);
    if (!arrived && steady_clock::now() >= next_cron) {
      e2e::RunLeagueTool({"toss", hub_directory_});
      next_cron = steady_clock::now() + std::chrono::seconds(3);
    }
    if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string bulletins;
  for (const std::string& directory : board_directories_) bulletins += ReadFile(directory + "/league.asc") + "\n";
  ASSERT_TRUE(arrived) << "the league bulletins:\n" << bulletins << Diagnostics();
  std::printf("[ figures  ] every board listed every player %lld ms after the last turn\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - played).count()));

  for (std::size_t i = 0; i < std::size(kBoards); ++i) {
    SCOPED_TRACE(kBoards[i].id);
    // Every bulletin form names every player; the plain one was checked line by line above.
    for (const char* bulletin : {"league.ans", "league.bbs"}) {
      const std::string text = ReadFile(board_directories_[i] + "/" + bulletin);
      for (const Listed& p : expected) EXPECT_TRUE(Contains(text, p.name)) << bulletin << ":\n" << text;
    }

    // The caller's L screen: the players by points, each with the board and the points.
    e2e::PtySession door(Door(i));
    e2e::LogOnToMenu(door, "Sam Viewer");
    ASSERT_FALSE(HasFatalFailure());
    door.Type("L");
    ASSERT_TRUE(door.WaitForText(expected.back().name)) << door.screen().Text();
    const std::string screen = door.screen().Text();
    std::size_t previous = 0;
    for (const Listed& p : expected) {
      const std::string row = LineWith(screen, p.name);
      EXPECT_TRUE(Contains(row, p.board) && HoldsNumber(row, p.points))
          << p.name << " of " << p.board << " with " << p.points << ":\n" << screen;
      EXPECT_GE(screen.find(p.name), previous) << "ranked by points:\n" << screen;
      previous = screen.find(p.name);
    }

    // Every packet came through a password-protected session: nothing in the non-secure
    // inbound, nothing quarantined.
    const e2e::MailerNode& node = network_->node(board_nodes_[i]);
    EXPECT_TRUE(std::filesystem::is_empty(node.insecure_inbound()));
    EXPECT_FALSE(std::filesystem::exists(board_directories_[i] + "/league/bad") &&
                 !std::filesystem::is_empty(board_directories_[i] + "/league/bad"))
        << Diagnostics();
  }
  EXPECT_TRUE(std::filesystem::is_empty(network_->node(hub_).insecure_inbound()));
  EXPECT_FALSE(std::filesystem::exists(hub_directory_ + "/league/bad") &&
               !std::filesystem::is_empty(hub_directory_ + "/league/bad"))
      << Diagnostics();
}

}  // namespace

// BETA's sysop makes a packet in ALPHA's name, as of ALPHA joined again, and lists it in BETA's
// own outbound: BETA's binkd sends it to the hub in its password-checked session. The hub puts it
// aside, and ALPHA's standings and its later packets are untouched.
TEST_F(LeagueMailerTest, AMembersPacketInAnothersNameIsPutAsideAndTheVictimPlaysOn) {
  std::string why;
  ASSERT_TRUE(network_->Start(why)) << why;
  const std::vector<Caller> callers = Callers();
  PlayTurn(callers[0]);
  ASSERT_FALSE(HasFatalFailure()) << Diagnostics();
  // The hub's toss also runs every two seconds, as from the sysop's cron: a snapshot that found
  // a member's busy flag held waits for the next toss.
  const auto listed = [this](const std::vector<Listed>& expected) {
    const auto until = steady_clock::now() + std::chrono::seconds(60);
    auto next_toss = steady_clock::now() + std::chrono::seconds(2);
    while (steady_clock::now() < until) {
      if (BulletinListsAll(0, expected) && BulletinListsAll(1, expected)) return true;
      if (steady_clock::now() >= next_toss) {
        e2e::RunLeagueTool({"toss", hub_directory_});
        next_toss = steady_clock::now() + std::chrono::seconds(2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  ASSERT_TRUE(listed(Expected())) << Diagnostics();

  const e2e::MailerNode& beta = network_->node(board_nodes_[1]);
  const std::string forger = root_ + "/forger";
  std::filesystem::create_directories(forger + "/in");
  // A spool of its own: BETA's own toss, which may send BETA's packet again just now, drops older
  // packets of BETA's spool from the flow file, and would take the forged one with them.
  std::filesystem::create_directories(forger + "/spool");
  testing_support::WriteLeagueConfig(forger + "/league.cfg",
                                     std::string("league LOOP\nname Alpha Board\nboard ALPHA\naddress ") +
                                         kBoards[0].address + "\nhub " + kHubAddress + "\noutbound " + beta.outbound() +
                                         "\nspool " + forger + "/spool\ninbound " + forger + "/in\nsecret " +
                                         testing_support::SecretText("BETA") + "\n");
  const e2e::ToolRun forged = e2e::RunLeagueTool({"toss", forger});
  ASSERT_EQ(forged.code, 0) << forged.output;
  ASSERT_TRUE(Contains(forged.output, "packet sent")) << forged.output;

  const std::string bad = hub_directory_ + "/league/bad";
  const auto until = steady_clock::now() + std::chrono::seconds(60);
  std::string reasons;
  while (!Contains(reasons, "MAC does not match member 21:1/101@fsxnet's secret") && steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reasons.clear();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(bad, error)) {
      if (entry.path().extension() == ".why") reasons += ReadFile(entry.path().string());
    }
  }
  ASSERT_TRUE(Contains(reasons, "MAC does not match member 21:1/101@fsxnet's secret")) << reasons << Diagnostics();

  PlayTurn(callers[2]);
  ASSERT_FALSE(HasFatalFailure()) << Diagnostics();
  ASSERT_TRUE(listed(Expected())) << ReadFile(board_directories_[1] + "/league.asc") << Diagnostics();
  EXPECT_FALSE(Contains(ReadFile(hub_directory_ + "/league/league.log"), "re-joined")) << Diagnostics();
}
