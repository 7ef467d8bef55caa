// Eight nodes of the board in one game directory, each a process of the real program with its
// own remote caller, playing 200 daily and makeup turns in all with random answers. Afterwards
// the files must hold exactly what the callers were told.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/remote_door.h"
#include "tests/support/door_sys_text.h"

namespace {

using e2e::Player;
using e2e::ReadFile;
using e2e::WriteFile;

constexpr int kNodes = 8;
constexpr int kTurns = 200;
// Late in the month, so that every caller may make up days; the game was checked today already.
constexpr const char* kToday = "2026-12-20 10:00:00";
constexpr int kMonth = 12, kDay = 20, kYear = 2026;

// A bank whose questions name their own index, so that what a caller saw tells which record
// it was; answers cycle through `answers`.
struct Bank {
  std::string file;
  std::string pointer_file;
  std::string clues;
  std::vector<std::string> answers;  // the stored answer of each record
  std::vector<std::string> choices;  // what a caller picks from at random
};

std::string QuestionText(const std::string& file, std::size_t index) {
  return "Soak question " + std::to_string(index) + " of " + file;
}

std::string BankBytes(const Bank& bank) {
  std::string bytes;
  for (std::size_t i = 0; i < bank.answers.size(); ++i)
    bytes += e2e::QuestionRecord("Soak", QuestionText(bank.file, i), bank.clues, bank.answers[i]);
  return bytes;
}

const std::vector<Bank>& Banks() {
  // Sizes that do not divide one another, so that the banks wrap at different turns.
  static const std::vector<Bank> banks = {
      {"mques.dat",
       "nquesm.dat",
       "a) one  b) two  c) three  d) four",
       {"a", "c", "b", "d", "a", "b", "d"},
       {"a", "b", "c", "d"}},
      {"tques.dat", "nquest.dat", "T or F", {"T", "F", "F", "T", "T"}, {"t", "f", "T", "F"}},
      {"fques.dat", "nquesf.dat", "***", {"Yes", "Yes", "Yes"}, {"yes", "no", "YES"}},
  };
  return banks;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What one session's caller saw: the turns' points as the result screens gave them and the
// questions shown, by bank.
struct SessionResult {
  std::string name;
  std::int64_t points = 0;
  int turns = 0;
  int makeups = 0;
  std::vector<std::set<std::size_t>> shown = std::vector<std::set<std::size_t>>(3);
};

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_ = e2e::FakeDateEnvironment(kToday);
    if (environment_.empty()) GTEST_SKIP() << "libfaketime is not installed";
    directory_ = e2e::MakeGameDirectory();
    for (const Bank& bank : Banks()) WriteFile(directory_ + "/" + bank.file, BankBytes(bank));
    WriteFile(directory_ + "/history.dat", e2e::HistoryText("NOBODY", 0, "NOBODY", 0, kMonth, kDay));
    // Players of earlier days, who do not call now; some tie with one another.
    for (int i = 0; i < 24; ++i) {
      seeded_.push_back({"SEEDED PLAYER " + std::to_string(i), kMonth, 1 + i % 19, kYear,
                         12000 - 500 * (i / 2), 1 + i % 19, i % 3});
    }
    std::string players;
    for (const Player& p : seeded_) players += e2e::PlayerRecord(p);
    WriteFile(directory_ + "/user.dat", players);
    for (int node = 1; node <= kNodes; ++node) {
      std::string n = std::to_string(node);
      std::filesystem::create_directory(directory_ + "/NODE" + n);
      WriteFile(directory_ + "/NODE" + n + ".CFG",
                "GAP\r\nNODE" + n + "\\\r\nThe Soak BBS\r\nSam Sysop\r\n0\r\n");
    }
  }
  void TearDown() override {
    if (!directory_.empty()) e2e::RemoveDirectory(directory_);
  }

  // One turn from the main menu, entered with `command`; adds what the result screen said.
  bool PlayTurn(e2e::RemoteDoor& door, char command, std::mt19937& random, SessionResult& result) {
    if (!door.Type(std::string(1, command))) return Fail("the line closed at the menu", door);
    int correct = 0;
    for (std::size_t kind = 0; kind < Banks().size(); ++kind) {
      const Bank& bank = Banks()[kind];
      std::string prefix = "Soak question ";
      if (!door.WaitFor(prefix)) return Fail("no question of " + bank.file, door);
      std::size_t text_start = door.mark() - prefix.size();
      if (!door.WaitFor(" of " + bank.file)) return Fail("a question not of " + bank.file, door);
      long index_seen = e2e::NumberAfter(door.received(), prefix, text_start);
      if (index_seen < 0 || index_seen >= static_cast<long>(bank.answers.size())) {
        return Fail("a question not in " + bank.file, door);
      }
      std::size_t index = static_cast<std::size_t>(index_seen);
      result.shown[kind].insert(index);
      if (!door.WaitFor("\x1b[19;26H")) return Fail("no answer prompt", door);
      std::string answer = bank.choices[random() % bank.choices.size()];
      bool right = Upper(answer) == Upper(bank.answers[index]);
      if (!door.Type(answer + "\r")) return Fail("the line closed at a question", door);
      int judged = door.WaitForAny({"INCORRECT ANSWER!", "CORRECT ANSWER!"});
      if (judged < 0) return Fail("no judgement", door);
      EXPECT_EQ(judged == 1, right)
          << "answer " << answer << " to " << QuestionText(bank.file, index);
      if (judged == 1) ++correct;
      if (!door.WaitFor("Hit a key!") || !door.Type(" "))
        return Fail("no pause after the judgement", door);
    }
    std::size_t result_screen = door.mark();
    if (!door.WaitFor("Do you wish to enter a question? (Y/N)")) return Fail("no offer", door);
    const std::string& seen = door.received();
    std::string said = seen.substr(result_screen, door.mark() - result_screen);
    std::int64_t points = 0;
    if (correct == 3) {
      EXPECT_NE(said.find("Congratulations, you answered all three correctly"), std::string::npos)
          << said;
      long bonus = e2e::NumberAfter(said, "And, you gain ");
      points = 5000 + (bonus > 0 ? bonus : 0);
    } else {
      EXPECT_EQ(e2e::NumberAfter(said, "You correctly answered "), correct) << said;
      points = e2e::NumberAfter(said, " questions and gain ");
      EXPECT_EQ(points, 1000 * correct) << said;
    }
    result.points += points;
    ++result.turns;
    if (command == 'M') ++result.makeups;
    // Mostly N; now and then another key, which also declines.
    bool decline = random() % 8 != 0;
    if (!door.Type(decline ? "n" : "x")) return Fail("the line closed at the offer", door);
    if (!door.WaitFor(decline ? "Writing Bulletins....." : "Invalid selection, maybe next time!")) {
      return Fail("no answer to the offer", door);
    }
    if (!door.WaitFor("xit to BBS")) return Fail("no main menu after the turn", door);
    return true;
  }

  // A caller's whole session at `node`: the day's turn and `turns - 1` makeup turns.
  bool PlaySession(int node, const std::string& name, int turns, std::mt19937& random,
                   SessionResult& result) {
    std::string drop = directory_ + "/NODE" + std::to_string(node) + "/DOOR.SYS";
    WriteFile(drop, testing_support::DoorSysText({{1, "COM1:"},
                                                  {2, "38400"},
                                                  {3, "8"},
                                                  {4, "1"},
                                                  {10, name},
                                                  {11, "Soakville"},
                                                  {15, "20"},
                                                  {19, "60"},
                                                  {20, "GR"}}));
    e2e::RemoteDoor door(directory_, "NODE" + std::to_string(node) + ".CFG", environment_,
                         directory_ + "/NODE" + std::to_string(node) + "/errors.log");
    if (!door.started()) return Fail("the door did not start", door);
    result.name = Upper(name);
    // A key at the terminal probe answers it as no terminal of that kind does: the probe's wait
    // ends at once.
    if (!door.WaitFor("\x1b[!") || !door.Type(" ")) return Fail("no terminal probe", door);
    if (!door.WaitFor("< Hit any key to continue >") || !door.Type(" "))
      return Fail("no title screen", door);
    if (!door.WaitFor("xit to BBS")) return Fail("no main menu", door);
    for (int turn = 0; turn < turns; ++turn) {
      if (!PlayTurn(door, turn == 0 ? 'P' : 'M', random, result)) return false;
    }
    if (!door.Type("E") || !door.WaitFor("I hope we see you tomorrow!") || !door.Type(" ")) {
      return Fail("no goodbye", door);
    }
    int code = door.WaitForExit();
    EXPECT_EQ(code, 0) << name;
    return code == 0;
  }

  bool Fail(const std::string& what, const e2e::RemoteDoor& door) {
    ADD_FAILURE() << what << "; the last bytes from the door:\n"
                  << door.received().substr(
                         door.received().size() > 600 ? door.received().size() - 600 : 0);
    failed_ = true;
    return false;
  }

  // The node's callers, one after another, until all the turns are taken.
  void RunNode(int node) {
    std::mt19937 random(20261220u + static_cast<unsigned>(node));
    while (!failed_) {
      int want = 1 + static_cast<int>(random() % 3);  // the day's turn and up to two makeups
      int taken = turns_taken_.load();
      int turns = 0;
      do {
        turns = std::min(want, kTurns - taken);
      } while (turns > 0 && !turns_taken_.compare_exchange_weak(taken, taken + turns));
      if (turns <= 0) return;
      SessionResult result;
      std::string name = "Soak Caller " + std::to_string(sessions_.fetch_add(1));
      bool done = PlaySession(node, name, turns, random, result);
      std::lock_guard<std::mutex> lock(results_mutex_);
      if (done) results_.push_back(result);
    }
  }

  // The top-ten bulletin as the three-player fixture has it, with these rows instead.
  std::string ExpectedBulletin(const std::string& extension, const std::vector<Player>& top) {
    std::string fixture =
        ReadFile(std::string(QUIZLORD_SOURCE_DIR) + "/game/play/testdata/bulletin_3." + extension);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = fixture.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(fixture.substr(start, end - start));
    }
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < top.size(); ++i) {
      const Player& p = top[i];
      char row[128];
      std::snprintf(row, sizeof row, "      %-25s    %02d/%02d/%d                   %7lld",
                    p.name.c_str(), p.month, p.day, p.year, static_cast<long long>(p.score));
      std::string colour;
      if (extension == "ans") colour = i % 2 == 0 ? "\x1b[0;1m" : "\x1b[36m";
      if (extension == "bbs") colour = i % 2 == 0 ? "@0F@" : "@0B@";
      rows.push_back(colour + row);
    }
    lines.erase(lines.begin() + 10, lines.begin() + 13);
    lines.insert(lines.begin() + 10, rows.begin(), rows.end());
    lines.erase(
        lines.begin() + 10 + static_cast<long>(rows.size()),
        lines.begin() + 10 + static_cast<long>(rows.size()) + static_cast<long>(rows.size() - 3));
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  std::string directory_;
  std::vector<std::string> environment_;
  std::vector<Player> seeded_;
  std::atomic<int> turns_taken_{0};
  std::atomic<int> sessions_{0};
  std::atomic<bool> failed_{false};
  std::mutex results_mutex_;
  std::vector<SessionResult> results_;
};

TEST_F(SoakTest, EightNodesPlayTwoHundredTurnsAndTheFilesHoldWhatEveryCallerWasTold) {
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) nodes.emplace_back([this, node] { RunNode(node); });
  for (std::thread& node : nodes) node.join();
  ASSERT_FALSE(failed_);

  int turns = 0, makeups = 0;
  std::vector<Player> expected = seeded_;
  for (const SessionResult& r : results_) {
    turns += r.turns;
    makeups += r.makeups;
    expected.push_back({r.name, kMonth, kDay, kYear, r.points, r.turns, r.makeups});
  }
  ASSERT_EQ(turns, kTurns);
  EXPECT_GT(makeups, kTurns / 4) << "makeup turns were played";

  // Every player once, with the score the result screens added up to; the file sorted.
  std::vector<Player> players = e2e::ReadPlayers(ReadFile(directory_ + "/user.dat"));
  EXPECT_EQ(ReadFile(directory_ + "/user.dat").size(), 40 * players.size());
  for (std::size_t i = 1; i < players.size(); ++i) {
    EXPECT_GE(players[i - 1].score, players[i].score) << "records " << i - 1 << " and " << i;
  }
  auto by_name = [](std::vector<Player> list) {
    std::sort(list.begin(), list.end(),
              [](const Player& a, const Player& b) { return a.name < b.name; });
    return list;
  };
  EXPECT_EQ(by_name(players), by_name(expected));
  // Among equal scores the seeded players keep their order (they were in the file first).
  std::vector<Player> seeded_in_file;
  for (const Player& p : players) {
    if (p.name.rfind("SEEDED", 0) == 0) seeded_in_file.push_back(p);
  }
  EXPECT_EQ(seeded_in_file, seeded_);

  // Each pointer is one past a question some caller was shown.
  for (std::size_t kind = 0; kind < Banks().size(); ++kind) {
    const Bank& bank = Banks()[kind];
    std::set<long> written;
    for (const SessionResult& r : results_) {
      for (std::size_t index : r.shown[kind]) written.insert(static_cast<long>(index) + 1);
    }
    std::string text = ReadFile(directory_ + "/" + bank.pointer_file);
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    EXPECT_TRUE(!text.empty() && end != nullptr && *end == '\0')
        << bank.pointer_file << ": " << text;
    EXPECT_TRUE(written.count(value)) << bank.pointer_file << " holds " << text;
  }

  // The bulletins list the final top ten, whole.
  std::vector<Player> top(players.begin(),
                          players.begin() + std::min<std::size_t>(10, players.size()));
  for (const char* extension : {"ans", "asc", "bbs"}) {
    EXPECT_EQ(ReadFile(directory_ + "/topten." + extension), ExpectedBulletin(extension, top))
        << extension;
  }
  for (const char* temporary : {"bull.ans", "bull.asc", "bull.bbs", "newuser.dat"}) {
    EXPECT_EQ(ReadFile(directory_ + "/" + temporary), "<missing>") << temporary;
  }
  EXPECT_EQ(ReadFile(directory_ + "/history.dat"), e2e::HistoryText("NOBODY", 0, "NOBODY", 0, kMonth, kDay));
}

}  // namespace
