// Nodes of the board in one game directory, each a process of the real program with its own
// remote caller: eight playing 200 daily and makeup turns in all with random answers, after which
// the files must hold exactly what the callers were told; and many at once, some hung up or
// killed mid-turn, after which every finished turn is stored once, so is every turn cut off once
// a later save has taken it, and no file is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <signal.h>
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
  }
  void TearDown() override {
    if (!directory_.empty()) e2e::RemoveDirectory(directory_);
  }

  // One turn from the main menu, entered with `command`; adds what the result screen said.
  // `stop_at`, when given, leaves the turn midway and returns true: before the answer to question
  // 0, 1 or 2 (kAtOffer: at the offer to enter a question; kInSave: just after declining it, while
  // the door saves).
  static constexpr int kAtOffer = 3, kInSave = 4, kNoStop = -1;
  bool PlayTurn(e2e::RemoteDoor& door, char command, std::mt19937& random, SessionResult& result,
                int stop_at = kNoStop) {
    if (!door.Type(std::string(1, command))) return Fail("the line closed at the menu", door);
    int correct = 0;
    for (std::size_t kind = 0; kind < Banks().size(); ++kind) {
      const Bank& bank = Banks()[kind];
      if (static_cast<int>(kind) == stop_at) return true;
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
    if (stop_at == kAtOffer) return true;
    // Mostly N; now and then another key, which also declines.
    bool decline = random() % 8 != 0;
    if (!door.Type(decline ? "n" : "x")) return Fail("the line closed at the offer", door);
    if (stop_at == kInSave) return true;
    if (!door.WaitFor(decline ? "Writing Bulletins....." : "Invalid selection, maybe next time!")) {
      return Fail("no answer to the offer", door);
    }
    if (!door.WaitFor("xit to BBS")) return Fail("no main menu after the turn", door);
    return true;
  }

  // A caller at `node` logged on and at the main menu; null when the door did not get there.
  std::unique_ptr<e2e::RemoteDoor> StartSession(int node, const std::string& name) {
    std::string n = std::to_string(node);
    std::filesystem::create_directory(directory_ + "/NODE" + n);
    WriteFile(directory_ + "/NODE" + n + ".CFG",
              "GAP\r\nNODE" + n + "\\\r\nThe Soak BBS\r\nSam Sysop\r\n0\r\n");
    std::string drop = directory_ + "/NODE" + n + "/DOOR.SYS";
    WriteFile(drop, testing_support::DoorSysText({{1, "COM1:"},
                                                  {2, "38400"},
                                                  {3, "8"},
                                                  {4, "1"},
                                                  {10, name},
                                                  {11, "Soakville"},
                                                  {15, "20"},
                                                  {19, "60"},
                                                  {20, "GR"}}));
    auto door = std::make_unique<e2e::RemoteDoor>(directory_, "NODE" + n + ".CFG", environment_,
                                                  directory_ + "/NODE" + n + "/errors.log");
    bool ok = door->started() || Fail("the door did not start", *door);
    // A key at the terminal probe answers it as no terminal of that kind does: the probe's wait
    // ends at once.
    ok = ok && ((door->WaitFor("\x1b[!") && door->Type(" ")) || Fail("no terminal probe", *door));
    ok = ok && ((door->WaitFor("< Hit any key to continue >") && door->Type(" ")) ||
                Fail("no title screen", *door));
    ok = ok && (door->WaitFor("xit to BBS") || Fail("no main menu", *door));
    if (!ok) door.reset();
    return door;
  }

  // A caller's whole session at `node`: the day's turn and `turns - 1` makeup turns.
  bool PlaySession(int node, const std::string& name, int turns, std::mt19937& random,
                   SessionResult& result) {
    std::unique_ptr<e2e::RemoteDoor> session = StartSession(node, name);
    if (!session) return false;
    e2e::RemoteDoor& door = *session;
    result.name = Upper(name);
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

  // Row `i` (from 0) of the top-ten bulletin, listing `p`.
  static std::string BulletinRow(const std::string& extension, std::size_t i, const Player& p) {
    char row[128];
    std::snprintf(row, sizeof row, "      %-25s    %02d/%02d/%d                   %7lld",
                  p.name.c_str(), p.month, p.day, p.year, static_cast<long long>(p.score));
    std::string colour;
    if (extension == "ans") colour = i % 2 == 0 ? "\x1b[0;1m" : "\x1b[36m";
    if (extension == "bbs") colour = i % 2 == 0 ? "@0F@" : "@0B@";
    return colour + row;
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
    for (std::size_t i = 0; i < top.size(); ++i) rows.push_back(BulletinRow(extension, i, top[i]));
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
  // The long lists above are cut short when printed: the records that differ, one by one.
  for (const Player& p : players) {
    EXPECT_NE(std::find(expected.begin(), expected.end(), p), expected.end()) << "the file holds " << p;
  }
  for (const Player& p : expected) {
    EXPECT_NE(std::find(players.begin(), players.end(), p), players.end()) << "the file lacks " << p;
  }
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

// Nodes of one game directory all pressing P at once, some of their callers hanging up and
// some doors killed with SIGKILL at random points of the turn, while the others save. Twelve
// nodes by default; QUIZLORD_SOAK_NODES=100 runs a hundred.
TEST_F(SoakTest, NodesHungUpOrKilledWhileOthersSaveLeaveEveryFinishedTurnStoredOnce) {
  const char* setting = std::getenv("QUIZLORD_SOAK_NODES");
  const int nodes = setting != nullptr && std::atoi(setting) > 0 ? std::atoi(setting) : 12;
  enum class Fate { kFinish, kHangUp, kKill };
  struct Node {
    Fate fate = Fate::kFinish;
    int stop_at = kNoStop;
    SessionResult result;
    bool finished = false;  // saw "Writing Bulletins" and the main menu after it
    int exit_code = -1;
  };
  std::vector<Node> results(static_cast<std::size_t>(nodes));
  std::mt19937 plan(20261225u + static_cast<unsigned>(nodes));
  for (Node& node : results) {
    unsigned roll = plan() % 4;  // half finish, a quarter hang up, a quarter are killed
    node.fate = roll < 2 ? Fate::kFinish : roll == 2 ? Fate::kHangUp : Fate::kKill;
    // Most interruptions come while the door saves, the others at a question or the offer.
    if (node.fate != Fate::kFinish) node.stop_at = plan() % 2 == 0 ? kInSave : static_cast<int>(plan() % 4);
  }
  // Twenty thousand more players below the seeded ones, so that a save takes long enough for the
  // hang-ups and kills to land inside it.
  std::vector<Player> kept = seeded_;
  for (int i = 0; i < 20000; ++i) kept.push_back({"FILLER PLAYER " + std::to_string(i), kMonth, 1 + i % 19, kYear, 1, 1, 0});
  std::string file;
  for (const Player& p : kept) file += e2e::PlayerRecord(p);
  WriteFile(directory_ + "/user.dat", file);
  std::latch at_menu(nodes);
  std::vector<std::thread> threads;
  for (int n = 1; n <= nodes; ++n) {
    threads.emplace_back([this, n, &results, &at_menu] {
      Node& node = results[static_cast<std::size_t>(n - 1)];
      std::mt19937 random(20261225u + static_cast<unsigned>(n));
      std::string name = "Node Caller " + std::to_string(n);
      node.result.name = Upper(name);
      std::unique_ptr<e2e::RemoteDoor> door = StartSession(n, name);
      at_menu.arrive_and_wait();  // all press P together, so that the saves overlap
      if (!door || !PlayTurn(*door, 'P', random, node.result, node.stop_at)) return;
      if (node.fate == Fate::kFinish) {
        node.finished = true;
        if (!door->Type("E") || !door->WaitFor("I hope we see you tomorrow!") || !door->Type(" ")) {
          Fail("no goodbye", *door);
        }
      } else {
        // A little later, up to 20 ms, so that some land inside the save and some after it.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        if (node.fate == Fate::kHangUp) door->HangUp();
        if (node.fate == Fate::kKill) door->Signal(SIGKILL);
      }
      node.exit_code = door->WaitForExit();
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_FALSE(failed_);

  // No node is left running: every door ended, the killed ones by the signal.
  for (const Node& node : results) {
    if (node.fate == Fate::kKill) {
      EXPECT_EQ(node.exit_code, 128 + SIGKILL) << node.result.name;
    } else {
      EXPECT_NE(node.exit_code, -1) << node.result.name << " still runs";
      if (node.fate == Fate::kFinish) {
        EXPECT_EQ(node.exit_code, 0) << node.result.name;
      }
    }
  }

  // One caller more, once every door above has ended: its save stores with its own turn every
  // turn cut off above that no save has stored yet.
  {
    Node& last = results.emplace_back();
    last.result.name = "LAST CALLER";
    std::mt19937 random(20261226u);
    std::unique_ptr<e2e::RemoteDoor> door = StartSession(nodes + 1, "Last Caller");
    ASSERT_TRUE(door && PlayTurn(*door, 'P', random, last.result));
    last.finished = true;
    ASSERT_TRUE(door->Type("E") && door->WaitFor("I hope we see you tomorrow!") && door->Type(" "));
    last.exit_code = door->WaitForExit();
  }

  // The player file: whole records, sorted by score, the seeded players unchanged, every finished
  // turn once with the points its caller was told, an interrupted one once when its first
  // question was shown (the turn counted from there), else at most once.
  std::string bytes = ReadFile(directory_ + "/user.dat");
  std::vector<Player> players = e2e::ReadPlayers(bytes);
  EXPECT_EQ(bytes.size(), 40 * players.size());
  for (std::size_t i = 1; i < players.size(); ++i) {
    EXPECT_GE(players[i - 1].score, players[i].score) << "records " << i - 1 << " and " << i;
  }
  std::map<std::string, std::vector<Player>> by_name;
  for (const Player& p : players) by_name[p.name].push_back(p);
  std::size_t accounted = 0;
  for (const Player& before : kept) {
    EXPECT_EQ(by_name[before.name], std::vector<Player>{before});
    accounted += by_name[before.name].size();
  }
  int finished = 0, interrupted = 0, interrupted_stored = 0;
  for (const Node& node : results) {
    const std::vector<Player>& stored = by_name[node.result.name];
    accounted += stored.size();
    Player told{node.result.name, kMonth, kDay, kYear, node.result.points, 1, 0};
    if (node.finished) {
      ++finished;
      EXPECT_EQ(stored, std::vector<Player>{told}) << "a finished turn";
    } else {
      ++interrupted;
      EXPECT_LE(stored.size(), 1u) << node.result.name << ", interrupted before question " << node.stop_at;
      if (node.stop_at != 0) {
        EXPECT_EQ(stored.size(), 1u) << node.result.name << ", interrupted before question " << node.stop_at;
      }
      interrupted_stored += static_cast<int>(stored.size());
      // Once the result screen was shown, what is stored is what it said.
      if (!stored.empty() && node.stop_at >= kAtOffer) {
        EXPECT_EQ(stored[0], told);
      }
    }
  }
  EXPECT_EQ(accounted, players.size()) << "records of no caller";
  EXPECT_GT(finished, 0);
  std::printf("%d nodes: %d finished turns stored, %d of %d interrupted turns stored\n", nodes, finished,
              interrupted_stored, interrupted);

  // The bulletins are whole, each row a player of the file, ranked as the file ranks them; a
  // door killed between its save and its bulletins may have left them a turn behind.
  std::vector<Player> top(players.begin(), players.begin() + std::min<std::size_t>(10, players.size()));
  auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  };
  for (const char* extension : {"ans", "asc", "bbs"}) {
    std::vector<std::string> expected = lines_of(ExpectedBulletin(extension, top));
    std::vector<std::string> actual = lines_of(ReadFile(directory_ + "/topten." + extension));
    ASSERT_EQ(actual.size(), expected.size()) << extension;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (i < 10 || i >= 10 + top.size()) {
        EXPECT_EQ(actual[i], expected[i]) << extension << " line " << i;
        continue;
      }
      bool listed = false;
      for (const Player& p : players) listed = listed || actual[i] == BulletinRow(extension, i - 10, p);
      EXPECT_TRUE(listed) << extension << " row " << i - 10 << ": " << actual[i];
    }
  }
  EXPECT_EQ(ReadFile(directory_ + "/history.dat"), e2e::HistoryText("NOBODY", 0, "NOBODY", 0, kMonth, kDay));
}

}  // namespace
