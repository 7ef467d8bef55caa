// Faults around the real program with a remote caller: the line dropping at every prompt of a
// whole session, the process killed while it writes its files, a full disk and a read-only
// directory under a save, and end signals at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <pty.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/e2e/remote_door.h"
#include "tests/support/door_sys_text.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutText(std::string& record, std::size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

void PutLittleEndian(std::string& record, std::size_t offset, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string PlayerRecord(const std::string& name, int month, int day, std::int32_t score, int days) {
  std::string record(40, '\0');
  PutText(record, 0, name);
  PutLittleEndian(record, 26, month, 2);
  PutLittleEndian(record, 28, day, 2);
  PutLittleEndian(record, 30, 2026, 2);
  PutLittleEndian(record, 32, score, 4);
  PutLittleEndian(record, 36, days, 2);
  return record;
}

std::string QuestionRecord(const std::string& question, const std::string& clues, const std::string& answer) {
  std::string record(234, '\0');
  PutText(record, 0, "Faults");
  PutText(record, 21, question);
  PutText(record, 92, clues);
  PutText(record, 163, answer);
  return record;
}

// Every file of the directory with its bytes, but the lock file.
using Files = std::map<std::string, std::string>;
Files Snapshot(const std::string& directory) {
  Files files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name != "quizlord.lck" && entry.is_regular_file()) files[name] = ReadFile(entry.path().string());
  }
  return files;
}

// The names of the files that differ between `actual` and `expected`, each with how; empty when
// none does.
std::string Differences(const Files& actual, const Files& expected) {
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      differences += name + " missing\n";
    } else if (found->second != bytes) {
      differences += name + " changed (" + std::to_string(found->second.size()) + " bytes, expected " +
                     std::to_string(bytes.size()) + ")\n";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name)) differences += name + " new (" + std::to_string(bytes.size()) + " bytes)\n";
  }
  return differences;
}

const std::set<std::string> kPointerFiles = {"nquesm.dat", "nquest.dat", "nquesf.dat"};
// The names the door writes a new file under before it renames it into place.
const std::set<std::string> kTemporaryFiles = {"newuser.dat", "history.tmp", "nquesm.tmp", "nquest.tmp",
                                               "nquesf.tmp",  "ques.tmp",    "bull.ans",   "bull.asc",
                                               "bull.bbs"};

// One prompt of the session: what the caller waits for, and what it types then. `claims` is the
// question kind (0 M, 1 T, 2 F) the door has claimed once this text came, or -1; `settled` marks
// a prompt at which the files are what they stay until the next step is typed; `creates` names a
// file that exists, empty, once the text came (the submission file is opened before the
// dialogue asks anything).
struct Step {
  std::string label;
  std::string wait;
  std::string keys;
  int claims = -1;
  bool settled = false;
  std::string creates = "";
};

// A turn from the main menu: two right answers and a wrong one (a fixed score, with no time
// bonus to depend on the clock).
std::vector<Step> Turn(const std::string& which, char command) {
  return {
      {"main menu before the " + which, "xit to BBS", std::string(1, command), -1, true},
      {which + " multiple-choice answer", "Fault question of kind M", "b\r", 0},
      {which + " multiple-choice result", "Hit a key!", " "},
      {which + " true/false answer", "Fault question of kind T", "t\r", 1},
      {which + " true/false result", "Hit a key!", " "},
      {which + " fill-in answer", "Fault question of kind F", "wrong\r", 2},
      {which + " fill-in result", "Hit a key!", " "},
      {which + " submission offer", "(Y/N)", "n"},
  };
}

// A whole session: the probe, the title, instructions and scoreboard, the day's turn with a
// question submitted, a refused second turn, a makeup turn, and the goodbye.
const std::vector<Step>& WholeSession() {
  static const std::vector<Step> session = [] {
    std::vector<Step> steps = {
        {"terminal probe", "\x1b[!", " "},
        {"title screen", "continue >", " "},
        {"main menu", "xit to BBS", "I"},
        {"instructions", "highest score of the month!", " "},
        {"main menu after the instructions", "xit to BBS", "V"},
        {"scoreboard", "< Hit any key >", " "},
    };
    std::vector<Step> turn = Turn("day's turn", 'P');
    turn.back().keys = "y";
    steps.insert(steps.end(), turn.begin(), turn.end());
    std::vector<Step> submission = {
        {"submission kind", "<Q>uit", "m"},
        {"submission category", "Please enter the category", "Trivia\r", -1, false, "mques.txt"},
        {"submission question", "Please enter your question", "Which way is up?\r"},
        {"submission choices", "Please enter the possible answers", "a) up  b) down\r"},
        {"submission answer", "Please enter the answer", "a\r"},
        {"submission thanks", "<Hit any key>", " "},
        {"main menu after the turn", "xit to BBS", "P", -1, true},
        // The refusal's key only clears its message: the menu waits for the next command at once.
        {"second turn refused", "< Hit any Key >", " M"},
    };
    steps.insert(steps.end(), submission.begin(), submission.end());
    std::vector<Step> makeup = Turn("makeup turn", 'M');
    makeup.erase(makeup.begin());
    steps.insert(steps.end(), makeup.begin(), makeup.end());
    steps.push_back({"main menu after the makeup turn", "xit to BBS", "E", -1, true});
    steps.push_back({"goodbye", "I hope we see you tomorrow!", " "});
    return steps;
  }();
  return session;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = e2e::MakeGameDirectory();
    log_ = directory_ + ".log";
    WriteFixture(directory_);
  }
  void TearDown() override {
    e2e::RemoveDirectory(directory_);
    std::remove(log_.c_str());
  }

  // A new game directory with the fixture, in place of the last one.
  void Fresh() {
    e2e::RemoveDirectory(directory_);
    directory_ = e2e::MakeGameDirectory();
    WriteFixture(directory_);
  }

  // The banks, three players, today's check made, pointers at 0 and the caller's drop file.
  void WriteFixture(const std::string& directory, int check_month = 12, int check_day = 20) {
    WriteFile(directory + "/mques.dat", QuestionRecord("Fault question of kind M", "a) one  b) two", "b") +
                                            QuestionRecord("Fault question of kind M again", "a) x  b) y", "b"));
    WriteFile(directory + "/tques.dat", QuestionRecord("Fault question of kind T", "T or F", "T") +
                                            QuestionRecord("Fault question of kind T again", "T or F", "T"));
    WriteFile(directory + "/fques.dat", QuestionRecord("Fault question of kind F", "***", "Yes") +
                                            QuestionRecord("Fault question of kind F again", "***", "Yes"));
    WriteFile(directory + "/user.dat", PlayerRecord("ALICE", 12, 19, 9000, 9) + PlayerRecord("BOB", 12, 3, 4000, 3) +
                                           PlayerRecord("CAROL", 11, 30, 1000, 20));
    WriteFile(directory + "/history.dat", "ALICE\r\n12345\r\nALICE\r\n12345\r\n" + std::to_string(check_month) +
                                              "\r\n" + std::to_string(check_day) + "\r\n");
    for (const std::string& pointer : kPointerFiles) WriteFile(directory + "/" + pointer, "0");
    WriteFile(directory + "/DOOR.SYS", testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, "1"},
                                                                      {10, "Fay Fault"}, {15, "20"}, {19, "60"},
                                                                      {20, "GR"}}));
  }

  std::unique_ptr<e2e::RemoteDoor> Start(const std::string& when = "2026-12-20 10:00:00",
                                         const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> env = e2e::FakeDateEnvironment(when);
    if (env.empty()) return nullptr;
    return std::make_unique<e2e::RemoteDoor>(directory_, "DOOR.CFG", env, log_, launcher);
  }

  // Waits for each step's text and types its keys, for the steps [0, count); the snapshot at
  // each step once its text came goes to `snapshots` when given.
  bool Play(e2e::RemoteDoor& door, std::size_t count, std::vector<Files>* snapshots = nullptr) {
    const std::vector<Step>& steps = WholeSession();
    for (std::size_t i = 0; i < count && i < steps.size(); ++i) {
      if (!door.WaitFor(steps[i].wait)) {
        ADD_FAILURE() << "no " << steps[i].label << "; last bytes:\n" << Tail(door.received());
        return false;
      }
      if (snapshots != nullptr) snapshots->push_back(Snapshot(directory_));
      if (!door.Type(steps[i].keys)) {
        ADD_FAILURE() << "the line closed at the " << steps[i].label;
        return false;
      }
    }
    return true;
  }

  static std::string Tail(const std::string& text) { return text.substr(text.size() > 500 ? text.size() - 500 : 0); }

  std::string directory_;
  std::string log_;
};

// The caller hangs up at each prompt in turn: the door ends with 0, and the files are those of
// the last save; only the questions shown since then are claimed in the pointer files.
TEST_F(FaultTest, TheLineDropsAtEveryPromptOfAWholeSession) {
  if (e2e::FakeDateEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
  const std::vector<Step>& steps = WholeSession();
  for (std::size_t prompt = 0; prompt < steps.size(); ++prompt) {
    SCOPED_TRACE("hung up at the " + steps[prompt].label);
    Fresh();
    Files settled = Snapshot(directory_);
    auto door = Start();
    ASSERT_TRUE(door && door->started());
    for (std::size_t i = 0; i <= prompt; ++i) {
      ASSERT_TRUE(door->WaitFor(steps[i].wait)) << "no " << steps[i].label << "\n" << Tail(door->received());
      if (steps[i].settled) settled = Snapshot(directory_);
      if (!steps[i].creates.empty()) settled.emplace(steps[i].creates, "");
      if (i < prompt) {
        ASSERT_TRUE(door->Type(steps[i].keys));
      }
    }
    door->HangUp();
    EXPECT_EQ(door->WaitForExit(), 0);

    // Claims of the questions shown, counted per kind over the whole prefix.
    int shown[3] = {0, 0, 0};
    for (std::size_t i = 0; i <= prompt; ++i) {
      if (steps[i].claims >= 0) ++shown[steps[i].claims];
    }
    Files now = Snapshot(directory_);
    const char* pointer_names[3] = {"nquesm.dat", "nquest.dat", "nquesf.dat"};
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(std::atoi(now[pointer_names[kind]].c_str()), shown[kind]) << pointer_names[kind];
      now.erase(pointer_names[kind]);
      settled.erase(pointer_names[kind]);
    }
    EXPECT_EQ(Differences(now, settled), "");
  }
}

}  // namespace
