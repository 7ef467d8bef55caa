// A league board's doors killed with SIGKILL at random moments around a turn's save, where the
// door counts the turn into the board's league totals and hands the board's packet to the
// mailer (spool, flow file, busy flag; no mailer runs). Afterwards one toss of the league tool
// must leave the totals equal to what user.dat says the finished turns added, nothing counted
// twice, and exactly one packet, the latest, in the spool and the flow file.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/league_files.h"
#include "tests/e2e/league_network.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/remote_door.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/league_secret.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::ReadFile;
using e2e::WriteFile;
using std::chrono::microseconds;
using std::chrono::steady_clock;

// Callers who each play one turn a day, all at once, on the first 28 days of a month: 280 doors,
// of which 233 are killed after the offer's key; the rest run to the main menu and show how long
// the save and the queueing take.
constexpr int kCallers = 10;
constexpr int kDays = 28;
constexpr int kFinishEvery = 6;  // one door in six is not killed
// Two answers right and one wrong: 2000 points a turn, with no time bonus to vary it.
constexpr std::int64_t kTurnPoints = 2000;
constexpr const char* kHubAddress = "21:1/100@fsxnet";
constexpr const char* kBoardAddress = "21:1/101@fsxnet";

std::string Name(int caller) { return "KILL CALLER " + std::to_string(caller); }

// The caller's record in user.dat, or an empty one when none of their turns was stored.
e2e::Player Stored(const std::map<std::string, e2e::Player>& stored, int caller) {
  auto found = stored.find(Name(caller));
  return found != stored.end() ? found->second : e2e::Player{Name(caller)};
}

enum class Outcome {
  kNotReached,  // the door never reached the offer (a failure of the test)
  kKilled,      // killed after the offer's key, before the main menu came
  kFinished,    // the main menu came after the save: the turn was stored and counted
};

class LeagueKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    root_ = testing_support::MakeTempDirectory("quizlord-league-kill");
    directory_ = e2e::MakeGameDirectory();
    e2e::WriteTurnBanks(directory_);
    // December's end-of-game check is made: no game ends while the days go by.
    WriteFile(directory_ + "/history.dat", e2e::HistoryText("NOBODY", 0, "NOBODY", 0, 12, 1));
    for (const char* folder : {"out", "spool", "in"}) std::filesystem::create_directories(Folder(folder));
    testing_support::WriteLeagueConfig(directory_ + "/league.cfg", std::string("league KILL\n"
                                                      "name The Killing Floor\n"
                                                      "board FLOOR\n"
                                                      "address ") +
                                              kBoardAddress + "\nhub " + kHubAddress + "\noutbound " +
                                              Folder("out") + "\nspool " + Folder("spool") + "\ninbound " +
                                              Folder("in") + "\nsecret " + testing_support::SecretText("FLOOR") + "\n");
    for (int caller = 1; caller <= kCallers; ++caller) {
      const std::string node = "NODE" + std::to_string(caller);
      std::filesystem::create_directory(directory_ + "/" + node);
      WriteFile(directory_ + "/" + node + ".CFG", "GAP\r\n" + node + "\\\r\nThe Kill BBS\r\nSam Sysop\r\n0\r\n");
      WriteFile(directory_ + "/" + node + "/DOOR.SYS",
                testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, std::to_string(caller)},
                                              {10, Name(caller)}, {15, "20"}, {19, "60"}, {20, "GR"}}));
    }
  }
  void TearDown() override {
    if (!directory_.empty()) e2e::RemoveDirectory(directory_);
    if (!root_.empty()) e2e::RemoveDirectory(root_);
  }

  std::string Folder(const std::string& name) const { return root_ + "/" + name; }

  // The names in one of the mailer's folders, sorted.
  std::vector<std::string> FolderNames(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The outbound's files with what each holds, and the end of the league's log, for a failure's
  // message.
  std::string Outbound() const {
    std::string text;
    for (const std::string& name : FolderNames("out")) {
      text += name + ": '" + ReadFile(Folder("out") + "/" + name) + "'\n";
    }
    const std::string log = ReadFile(directory_ + "/league/league.log");
    return text + "the league's log ends:\n" + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  }

  // One caller's door on `day`: logged on, the turn played to the offer, the offer declined, and
  // then killed after `kill_after` (or, with none, left to reach the main menu).
  Outcome Session(int caller, int day, std::optional<microseconds> kill_after, microseconds& save_time) {
    char when[32];
    std::snprintf(when, sizeof when, "2026-12-%02d 10:00:00", day);
    const std::string node = "NODE" + std::to_string(caller);
    e2e::RemoteDoor door(directory_, node + ".CFG", e2e::FakeDateEnvironment(when),
                         directory_ + "/" + node + "/errors.log");
    auto step = [&door](const std::string& text, const std::string& keys) {
      return door.WaitFor(text) && door.Type(keys);
    };
    // A key at the terminal probe ends its wait at once.
    if (!step("\x1b[!", " ") || !step("< Hit any key to continue >", " ") || !step("xit to BBS", "P")) {
      return Fail("no main menu", door);
    }
    // Each question ends by putting the cursor in the answer field.
    for (const char* answer : {"b\r", "t\r", "Marlowe\r"}) {
      if (!step("\x1b[19;26H", answer) || door.WaitForAny({"INCORRECT ANSWER!", "CORRECT ANSWER!"}) < 0 ||
          !step("Hit a key!", " ")) {
        return Fail("a question went wrong", door);
      }
    }
    if (!step("Do you wish to enter a question? (Y/N)", "n")) return Fail("no offer", door);
    const auto declined = steady_clock::now();
    if (!kill_after) {
      if (!door.WaitFor("Writing Bulletins.....") || !door.WaitFor("xit to BBS")) return Fail("no menu", door);
      save_time = std::chrono::duration_cast<microseconds>(steady_clock::now() - declined);
      door.Signal(SIGKILL);  // the caller's part is over: no need to see the goodbye
      door.WaitForExit();
      return Outcome::kFinished;
    }
    std::this_thread::sleep_until(declined + *kill_after);
    door.Signal(SIGKILL);
    if (door.WaitForExit() != 128 + SIGKILL) return Fail("the door ended by itself", door);
    // What it sent before it died (read to the line's end): a main menu after the save means the
    // turn was stored.
    const std::chrono::seconds rest(5);
    return door.WaitFor("Writing Bulletins.....", rest) && door.WaitFor("xit to BBS", rest) ? Outcome::kFinished
                                                                                            : Outcome::kKilled;
  }

  Outcome Fail(const std::string& what, const e2e::RemoteDoor& door) {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    ADD_FAILURE() << what << "; the last bytes from the door:\n"
                  << door.received().substr(door.received().size() > 600 ? door.received().size() - 600 : 0);
    return Outcome::kNotReached;
  }

  std::string root_;
  std::string directory_;
  std::mutex failure_mutex_;
};

TEST_F(LeagueKillTest, DoorsKilledAroundTheSaveLoseAndDoubleNothingAndLeaveOnePacket) {
  const auto started = steady_clock::now();
  std::mt19937 random(20261201u);
  // The time from the offer's key to the main menu, as the finished doors took it: the kills
  // are spread over one and a half times its median, so that they land before, inside and after
  // the save and the league's queueing.
  std::vector<long long> save_times_us;
  std::mutex save_times_mutex;
  auto kill_spread_us = [&] {
    std::lock_guard<std::mutex> lock(save_times_mutex);
    if (save_times_us.empty()) return 20'000LL;
    std::vector<long long> sorted = save_times_us;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    return std::max(1000LL, sorted[sorted.size() / 2] * 3 / 2);
  };
  std::vector<std::vector<Outcome>> outcomes(kCallers + 1);
  int kills = 0;
  for (int day = 1; day <= kDays && !HasFailure(); ++day) {
    const long long spread = kill_spread_us();
    std::vector<std::optional<microseconds>> plans;
    for (int caller = 1; caller <= kCallers; ++caller) {
      if ((day * kCallers + caller) % kFinishEvery == 0) {
        plans.emplace_back(std::nullopt);
      } else {
        plans.emplace_back(microseconds(static_cast<long long>(random() % static_cast<unsigned>(spread))));
        ++kills;
      }
    }
    std::vector<Outcome> today(kCallers + 1, Outcome::kNotReached);
    std::vector<std::thread> doors;
    for (int caller = 1; caller <= kCallers; ++caller) {
      doors.emplace_back([&, caller] {
        microseconds save_time{0};
        today[static_cast<std::size_t>(caller)] =
            Session(caller, day, plans[static_cast<std::size_t>(caller - 1)], save_time);
        if (save_time.count() > 0) {
          std::lock_guard<std::mutex> lock(save_times_mutex);
          save_times_us.push_back(save_time.count());
        }
      });
    }
    for (std::thread& door : doors) door.join();
    for (int caller = 1; caller <= kCallers; ++caller) outcomes[static_cast<std::size_t>(caller)].push_back(today[static_cast<std::size_t>(caller)]);
  }
  ASSERT_FALSE(HasFailure());

  // user.dat: a finished turn is stored, a killed one at most once, each worth the same.
  std::map<std::string, e2e::Player> stored;
  for (const e2e::Player& p : e2e::ReadPlayers(ReadFile(directory_ + "/user.dat"))) {
    EXPECT_EQ(stored.count(p.name), 0u) << p.name << " twice";
    stored[p.name] = p;
  }
  int finished_turns = 0;
  for (int caller = 1; caller <= kCallers; ++caller) {
    const std::vector<Outcome>& days = outcomes[static_cast<std::size_t>(caller)];
    const int finished = static_cast<int>(std::count(days.begin(), days.end(), Outcome::kFinished));
    finished_turns += finished;
    const e2e::Player p = Stored(stored, caller);
    EXPECT_GE(p.days_played, finished) << p;
    EXPECT_LE(p.days_played, kDays) << p;
    EXPECT_EQ(p.score, kTurnPoints * p.days_played) << p;
  }

  // Before the toss: the doors' own counting never counted more than user.dat holds, and a
  // caller whose last door reached the main menu is counted in full.
  std::optional<e2e::BoardTotals> counted = e2e::ReadBoardTotals(ReadFile(directory_ + "/league/board.dat"));
  ASSERT_TRUE(counted) << "league/board.dat is not whole";
  std::map<std::string, e2e::LeagueTotal> by_door;
  for (const e2e::LeagueTotal& t : counted->players) by_door[t.name] = t;
  for (int caller = 1; caller <= kCallers; ++caller) {
    const e2e::Player p = Stored(stored, caller);
    const e2e::LeagueTotal t = by_door.count(p.name) ? by_door[p.name] : e2e::LeagueTotal{p.name};
    EXPECT_LE(t.points, p.score) << t;
    EXPECT_LE(t.turns, p.days_played) << t;
    EXPECT_EQ(t.points, kTurnPoints * t.turns) << t;
    if (outcomes[static_cast<std::size_t>(caller)].back() == Outcome::kFinished) {
      EXPECT_EQ(t.points, p.score) << t << " after a finished last turn";
    }
  }

  const e2e::ToolRun toss = e2e::RunLeagueTool({"toss", directory_});
  ASSERT_EQ(toss.code, 0) << toss.output;

  // After it: every player of user.dat, and only they, with exactly what their turns added.
  std::optional<e2e::BoardTotals> totals = e2e::ReadBoardTotals(ReadFile(directory_ + "/league/board.dat"));
  ASSERT_TRUE(totals) << "league/board.dat is not whole after the toss";
  std::vector<e2e::LeagueTotal> expected;
  for (const auto& [name, p] : stored) {
    expected.push_back({name, p.score, p.days_played, p.score, p.days_played});
  }
  std::vector<e2e::LeagueTotal> actual = totals->players;
  auto by_name = [](const e2e::LeagueTotal& a, const e2e::LeagueTotal& b) { return a.name < b.name; };
  std::sort(actual.begin(), actual.end(), by_name);
  EXPECT_EQ(actual, expected);

  // One packet in the spool, the latest, listed alone in the hub's crash flow file; no busy
  // flag, temporary flow file or other file left in the outbound.
  std::map<std::string, std::string> state = e2e::ReadKeyValues(ReadFile(directory_ + "/league/state.dat"));
  const std::uint32_t sequence = static_cast<std::uint32_t>(std::stoul(state["sequence"]));
  const std::uint64_t incarnation = std::stoull(state["incarnation"], nullptr, 16);
  const std::string packet_name = e2e::BoardPacketName("KILL", kBoardAddress, incarnation, sequence);
  // A temporary of a write that was killed goes too.
  ASSERT_EQ(FolderNames("spool"), std::vector<std::string>{packet_name}) << Outbound();
  EXPECT_EQ(FolderNames("out"), std::vector<std::string>{"00010064.clo"}) << Outbound();
  EXPECT_EQ(ReadFile(Folder("out") + "/00010064.clo"), "^" + Folder("spool") + "/" + packet_name + "\n");

  std::string why;
  std::optional<e2e::BoardPacketFile> packet = e2e::ReadBoardPacket(ReadFile(Folder("spool") + "/" + packet_name), why);
  ASSERT_TRUE(packet) << why;
  EXPECT_EQ(packet->sequence, sequence);
  EXPECT_EQ(packet->incarnation, incarnation);
  EXPECT_EQ(packet->tag, "KILL");
  EXPECT_EQ(packet->sender, kBoardAddress);
  EXPECT_EQ(packet->board, "FLOOR");
  std::vector<e2e::LeagueTotal> sent = packet->players;
  for (e2e::LeagueTotal& t : expected) t.base_score = t.base_days = 0;
  std::sort(sent.begin(), sent.end(), by_name);
  EXPECT_EQ(sent, expected);

  std::printf("[ figures  ] %d doors, %d killed around the save (%d turns finished), kills spread over %lld us, %lld ms\n",
              kCallers * kDays, kills, finished_turns, kill_spread_us(),
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - started).count()));
}

}  // namespace
