// Faults around the real program with a remote caller: the line dropping at every prompt of a
// whole session, the process killed while it writes its files, a full disk and a read-only
// directory under a save, and end signals at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/remote_door.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
namespace fs = std::filesystem;
using e2e::FreshPtyModes;
using e2e::PlayerRecord;
using e2e::ReadFile;
using e2e::SameModes;
using e2e::WriteFile;

// Every file of the directory with its bytes, but the lock file.
using Files = std::map<std::string, std::string>;
Files Snapshot(const std::string& directory) {
  Files files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name != "quizlord.lck" && entry.is_regular_file())
      files[name] = ReadFile(entry.path().string());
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
      differences += name + " changed (" + std::to_string(found->second.size()) +
                     " bytes, expected " + std::to_string(bytes.size()) + ")\n";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.count(name))
      differences += name + " new (" + std::to_string(bytes.size()) + " bytes)\n";
  }
  return differences;
}

const std::set<std::string> kPointerFiles = {"nquesm.dat", "nquest.dat", "nquesf.dat"};
// The names the door writes a new file under before it renames it into place.
// With them the waiting turns' slots: an offer in them counts only while its node lives.
const std::set<std::string> kTemporaryFiles = {"newuser.dat", "history.tmp", "nquesm.tmp",
                                               "nquest.tmp",  "nquesf.tmp",  "ques.tmp",
                                               "nquesj.tmp",  "bull.ans",    "bull.asc",
                                               "bull.bbs",    "waitturn.dat"};

// One prompt of the session: what the caller waits for, and what it types then. `claims` marks
// the prompt by which the door has claimed a turn's three questions (at once, at P); `settled`
// marks a prompt at which the files are what they stay until the next step is typed; `creates`
// names a file that exists, empty, once the text came (the submission file is opened before the
// dialogue asks anything).
struct Step {
  std::string label;
  std::string wait;
  std::string keys;
  bool claims = false;
  bool settled = false;
  std::string creates = "";
};

// A turn from the main menu: two right answers and a wrong one (a fixed score, with no time
// bonus to depend on the clock).
std::vector<Step> Turn(const std::string& which, char command) {
  return {
      {"main menu before the " + which, "xit to BBS", std::string(1, command), false, true},
      {which + " multiple-choice answer", "Fault question of kind M", "b\r", true},
      {which + " multiple-choice result", "Hit a key!", " "},
      {which + " true/false answer", "Fault question of kind T", "t\r"},
      {which + " true/false result", "Hit a key!", " "},
      {which + " fill-in answer", "Fault question of kind F", "wrong\r"},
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
        {"submission category", "Please enter the category", "Trivia\r", false, false, "mques.txt"},
        {"submission question", "Please enter your question", "Which way is up?\r"},
        {"submission choices", "Please enter the possible answers", "a) up  b) down\r"},
        {"submission answer", "Please enter the answer", "a\r"},
        {"submission thanks", "<Hit any key>", " "},
        {"main menu after the turn", "xit to BBS", "P", false, true},
        // The refusal's key only clears its message: the menu waits for the next command at once.
        {"second turn refused", "< Hit any Key >", " M"},
    };
    steps.insert(steps.end(), submission.begin(), submission.end());
    std::vector<Step> makeup = Turn("makeup turn", 'M');
    makeup.erase(makeup.begin());
    steps.insert(steps.end(), makeup.begin(), makeup.end());
    steps.push_back({"main menu after the makeup turn", "xit to BBS", "E", false, true});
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
    if (!binary_copy_.empty()) testing_support::RemoveTempDirectory(binary_copy_);
  }

  // A new game directory with the fixture, in place of the last one.
  void Fresh() {
    e2e::RemoveDirectory(directory_);
    directory_ = e2e::MakeGameDirectory();
    WriteFixture(directory_);
  }

  // The banks, three players, today's check made, pointers at 0 and the caller's drop file.
  void WriteFixture(const std::string& directory) {
    auto question = [](const std::string& text, const std::string& clues, const std::string& answer) {
      return e2e::QuestionRecord("Faults", text, clues, answer);
    };
    WriteFile(directory + "/mques.dat",
              question("Fault question of kind M", "a) one  b) two", "b") +
                  question("Fault question of kind M again", "a) x  b) y", "b"));
    WriteFile(directory + "/tques.dat",
              question("Fault question of kind T", "T or F", "T") +
                  question("Fault question of kind T again", "T or F", "T"));
    WriteFile(directory + "/fques.dat",
              question("Fault question of kind F", "***", "Yes") + question("Fault question of kind F again", "***", "Yes"));
    WriteFile(directory + "/user.dat", PlayerRecord({"ALICE", 12, 19, 2026, 9000, 9, 0}) +
                                           PlayerRecord({"BOB", 12, 3, 2026, 4000, 3, 0}) +
                                           PlayerRecord({"CAROL", 11, 30, 2026, 1000, 20, 0}));
    WriteFile(directory + "/history.dat", e2e::HistoryText("ALICE", 12345, "ALICE", 12345, 12, 20));
    for (const std::string& pointer : kPointerFiles) WriteFile(directory + "/" + pointer, "0");
    WriteFile(directory + "/DOOR.SYS", testing_support::DoorSysText({{1, "COM1:"},
                                                                     {2, "38400"},
                                                                     {3, "8"},
                                                                     {4, "1"},
                                                                     {10, "Fay Fault"},
                                                                     {15, "20"},
                                                                     {19, "60"},
                                                                     {20, "GR"}}));
  }

  std::unique_ptr<e2e::RemoteDoor> Start(const std::string& when = "2026-12-20 10:00:00",
                                         const std::vector<std::string>& launcher = {},
                                         const std::string& binary = QUIZLORD_BINARY) {
    std::vector<std::string> env = e2e::FakeDateEnvironment(when);
    if (env.empty()) return nullptr;
    return std::make_unique<e2e::RemoteDoor>(directory_, "DOOR.CFG", env, log_, launcher, binary);
  }

  // Waits for each step's text and types its keys, for `steps` [0, count). With `reference`,
  // the files once each text came go to its `files` and the time from each step's keys to the
  // next text (from the start to the first text for the first) to its `windows`.
  struct Reference {
    std::vector<Files> files;  // [0] before the start, [i + 1] once step i's text came
    // [i]: from the keys of step i - 1 (from the start, for i = 0) to the text of step i.
    std::vector<steady_clock::duration> windows;
  };
  bool Play(e2e::RemoteDoor& door, const std::vector<Step>& steps, std::size_t count,
            Reference* reference = nullptr,
            steady_clock::time_point started = steady_clock::now()) {
    steady_clock::time_point sent = started;
    for (std::size_t i = 0; i < count && i < steps.size(); ++i) {
      if (!door.WaitFor(steps[i].wait)) {
        ADD_FAILURE() << "no " << steps[i].label << "; last bytes:\n"
                      << Tail(door.received()) << "\nstandard error:\n"
                      << ReadFile(log_);
        return false;
      }
      if (reference != nullptr) {
        reference->windows.push_back(steady_clock::now() - sent);
        reference->files.push_back(Snapshot(directory_));
      }
      sent = steady_clock::now();
      if (!door.Type(steps[i].keys)) {
        ADD_FAILURE() << "the line closed at the " << steps[i].label;
        return false;
      }
    }
    return true;
  }

  // Plays `steps` whole once for reference, then for every step after whose keys (or at whose
  // start) the files change, kills the program at random moments of that change, `runs` times:
  // every file is then as it was before or after the change (a partly written file never
  // replaces one), and the next session finds a complete game.
  void KillDuringEveryWrite(const std::string& when, const std::vector<Step>& steps, int runs) {
    Reference reference;
    reference.files.push_back(Snapshot(directory_));
    {
      steady_clock::time_point started = steady_clock::now();
      auto door = Start(when);
      ASSERT_TRUE(door && door->started());
      ASSERT_TRUE(Play(*door, steps, steps.size(), &reference, started));
      ASSERT_EQ(door->WaitForExit(), 0);
      reference.windows.push_back(steady_clock::duration::zero());
      reference.files.push_back(Snapshot(directory_));
    }
    std::mt19937 random(20261222);
    int writes = 0;
    for (std::size_t change = 0; change + 1 < reference.files.size(); ++change) {
      const Files& before = reference.files[change];
      const Files& after = reference.files[change + 1];
      if (Differences(after, before).empty()) continue;
      ++writes;
      // change 0 is the start-up; change i + 1 follows the keys of step i.
      const std::string what =
          change == 0 ? std::string("the start-up") : "the keys at the " + steps[change - 1].label;
      auto window =
          std::chrono::duration_cast<std::chrono::microseconds>(reference.windows[change]);
      for (int run = 0; run < runs; ++run) {
        auto delay = std::chrono::microseconds(random() % (window.count() * 5 / 4 + 1));
        SCOPED_TRACE("killed " + std::to_string(delay.count()) + " us after " + what);
        Fresh();
        {
          auto door = Start(when);
          ASSERT_TRUE(door && door->started());
          ASSERT_TRUE(Play(*door, steps, change));
          std::this_thread::sleep_for(delay);  // the random moment itself, not a wait for the door
          door->Signal(SIGKILL);
          door->WaitForExit();
        }
        ExpectBeforeOrAfter(Snapshot(directory_), before, after);
        // The next caller finds a complete game: to the menu and out again.
        auto next = Start(when);
        ASSERT_TRUE(next && next->started());
        std::vector<Step> visit = {steps[0],
                                   steps[1],
                                   {"main menu", "xit to BBS", "E"},
                                   {"goodbye", "I hope we see you tomorrow!", " "}};
        ASSERT_TRUE(Play(*next, visit, visit.size()));
        EXPECT_EQ(next->WaitForExit(), 0);
        Files visited = Snapshot(directory_);
        for (const char* name : {"user.dat", "history.dat"}) {
          EXPECT_TRUE(Version(visited, name) == Version(before, name) ||
                      Version(visited, name) == Version(after, name))
              << name << " after the next session";
        }
        EXPECT_FALSE(visited.count("endgame.dat")) << "the ended game's end is recorded";
      }
    }
    EXPECT_GT(writes, 0) << "the session wrote nothing";
  }

  // The day's turn played to its submission offer; then `fault` breaks the directory before the
  // N that starts the save. The program must end with the I/O error's code, say which file
  // failed, and leave the players as they were.
  void ExpectSaveFailure(const std::function<void()>& fault,
                         const std::vector<std::string>& launcher = {},
                         const std::string& binary = QUIZLORD_BINARY) {
    const std::vector<Step>& steps = WholeSession();
    std::size_t offer = 0;
    while (steps[offer].label != "day's turn submission offer") ++offer;
    auto door = Start("2026-12-20 10:00:00", launcher, binary);
    ASSERT_TRUE(door && door->started());
    ASSERT_TRUE(Play(*door, steps, offer));
    ASSERT_TRUE(door->WaitFor(steps[offer].wait)) << ReadFile(log_);
    const std::string players = ReadFile(directory_ + "/user.dat");
    fault();
    ASSERT_TRUE(door->Type("n"));
    int code = door->WaitForExit();
    std::string log = ReadFile(log_);
    long reported = e2e::NumberAfter(log, "Runtime error ");
    EXPECT_GT(reported, 0) << log;
    EXPECT_EQ(code, reported) << log;
    std::string upper = log;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(upper.find("USER.DAT"), std::string::npos) << "the message names the file:\n" << log;
    EXPECT_EQ(ReadFile(directory_ + "/user.dat"), players);
  }

  static std::string Version(const Files& files, const std::string& name) {
    auto found = files.find(name);
    return found == files.end() ? "<missing>" : found->second;
  }

  // Every file is its version before or after the change; the temporaries the rewrites go
  // through may be left, and the ended game may wait in its own file for its end to be recorded.
  static void ExpectBeforeOrAfter(const Files& now, const Files& before, const Files& after) {
    std::set<std::string> names;
    for (const Files* files : {&now, &before, &after}) {
      for (const auto& entry : *files) names.insert(entry.first);
    }
    for (const std::string& name : names) {
      if (kTemporaryFiles.count(name) || name == "endgame.dat") continue;
      std::string version = Version(now, name);
      if (name == "user.dat" && version == "<missing>") {
        // The old game waits in its own file until its end is recorded; after that a missing
        // player file is the new game's empty one, which the next start creates.
        if (Version(now, "endgame.dat") == Version(before, name) || Version(after, name).empty())
          continue;
      }
      if (name == "nques.jnl") {
        ExpectJournalBeforeOrAfter(version, Version(before, name), Version(after, name));
        continue;
      }
      EXPECT_TRUE(version == Version(before, name) || version == Version(after, name))
          << name << " is neither as before nor as after (" << version.size() << " bytes)";
    }
  }

  // The claim journal is written in place, a part at a time: its two entries (the first block of
  // 48 bytes) and each turn in play (a block of 48 bytes after them). Each part is as before or
  // as after; one missing or short reads as zeros, which is what the door reads there. A turn's
  // process ID and the check over it differ from run to run, and are not compared.
  static void ExpectJournalBeforeOrAfter(const std::string& now, const std::string& before,
                                         const std::string& after) {
    constexpr std::size_t kBlock = 48;
    auto part = [&](const std::string& file, std::size_t at) {
      std::string bytes = file == "<missing>" || at >= file.size() ? "" : file.substr(at, kBlock);
      bytes += std::string(kBlock - bytes.size(), '\0');
      if (at > 0) {
        bytes.replace(0, 4, 4, '\0');
        bytes.replace(kBlock - 4, 4, 4, '\0');
      }
      return bytes;
    };
    const std::size_t size = std::max({now.size(), before.size(), after.size()});
    for (std::size_t at = 0; at < size; at += kBlock) {
      EXPECT_TRUE(part(now, at) == part(before, at) || part(now, at) == part(after, at))
          << "nques.jnl's block at " << at << " is neither as before nor as after";
    }
  }

  static std::string Tail(const std::string& text) {
    return text.substr(text.size() > 500 ? text.size() - 500 : 0);
  }

  std::string directory_;
  std::string log_;
  std::string binary_copy_;  // a directory holding a copy of the program, when one was needed
};

// The caller hangs up at each prompt in turn: the door ends with 0, and the files are those of
// the last save; only the questions of the turns begun since then are claimed in the pointer
// files and the journal.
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
      ASSERT_TRUE(door->WaitFor(steps[i].wait)) << "no " << steps[i].label << "\n"
                                                << Tail(door->received());
      if (steps[i].settled) settled = Snapshot(directory_);
      if (!steps[i].creates.empty()) settled.emplace(steps[i].creates, "");
      if (i < prompt) {
        ASSERT_TRUE(door->Type(steps[i].keys));
      }
    }
    door->HangUp();
    EXPECT_EQ(door->WaitForExit(), 0);

    // Each turn begun claimed one question of every kind, shown or not; the journal holds the
    // same pointers.
    int turns = 0;
    for (std::size_t i = 0; i <= prompt; ++i) {
      if (steps[i].claims) ++turns;
    }
    Files now = Snapshot(directory_);
    const char* pointer_names[3] = {"nquesm.dat", "nquest.dat", "nquesf.dat"};
    const e2e::JournalEntry journal = e2e::LatestJournalEntry(now["nques.jnl"]);
    EXPECT_EQ(journal.whole, turns > 0);
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(std::atoi(now[pointer_names[kind]].c_str()), turns) << pointer_names[kind];
      if (turns > 0) {
        EXPECT_EQ(journal.next[kind], turns) << kind;
      }
      now.erase(pointer_names[kind]);
      settled.erase(pointer_names[kind]);
    }
    now.erase("nques.jnl");
    settled.erase("nques.jnl");
    EXPECT_EQ(Differences(now, settled), "");
  }
}

// The caller hangs up during the day's turn, after one right answer, and calls back the same day:
// the turn counted, so the second session is refused a turn.
TEST_F(FaultTest, ACallerWhoHangsUpDuringTheTurnIsRefusedAnotherOnCallingBack) {
  const std::vector<Step>& steps = WholeSession();
  std::size_t prompt = 0;
  while (steps[prompt].label != "day's turn true/false answer") ++prompt;
  {
    auto door = Start();
    if (!door) GTEST_SKIP() << "libfaketime is not installed";
    ASSERT_TRUE(door->started());
    ASSERT_TRUE(Play(*door, steps, prompt));
    ASSERT_TRUE(door->WaitFor(steps[prompt].wait)) << Tail(door->received());
    door->HangUp();
    EXPECT_EQ(door->WaitForExit(), 0);
  }
  auto again = Start("2026-12-20 18:00:00");
  ASSERT_TRUE(again && again->started());
  std::vector<Step> call_back = {steps[0], steps[1], {"main menu", "xit to BBS", "P"}};
  ASSERT_TRUE(Play(*again, call_back, call_back.size()));
  EXPECT_TRUE(again->WaitFor("Already played today, try again tomorrow!")) << Tail(again->received());
}

TEST_F(FaultTest, AKillWhileTheDoorWritesLeavesEveryFileWholeAndTheNextSessionAGame) {
  if (e2e::FakeDateEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
  KillDuringEveryWrite("2026-12-20 10:00:00", WholeSession(), 6);
}

// On the 1st of a month the first start-up ends last month's game: killed in the middle of it,
// the old players are kept (in user.dat or in the ended game's file) until the end is recorded.
TEST_F(FaultTest, AKillDuringAGameEndLosesNeitherTheOldGameNorItsEnd) {
  if (e2e::FakeDateEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
  const std::vector<Step>& session = WholeSession();
  std::vector<Step> visit = {session[0],
                             session[1],
                             {"main menu", "xit to BBS", "E"},
                             {"goodbye", "I hope we see you tomorrow!", " "}};
  KillDuringEveryWrite("2027-01-01 09:00:00", visit, 16);
}

TEST_F(FaultTest, ASaveOnAFullDiskEndsWithTheErrorAndKeepsThePlayers) {
  if (e2e::FakeDateEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
  // A small file system of its own, so that filling it troubles nothing else.
  std::string mounted = directory_ + ".full";
  fs::create_directory(mounted);
  if (mount("quizlord-test", mounted.c_str(), "tmpfs", 0, "size=256k") != 0) {
    int error = errno;
    fs::remove(mounted);
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root or CAP_SYS_ADMIN): "
                 << std::strerror(error);
  }
  for (const auto& entry : fs::directory_iterator(directory_)) {
    fs::copy(entry.path(), mounted + "/" + entry.path().filename().string());
  }
  // Undone however the test ends, so that no mount outlives it.
  struct Unmount {
    std::string& directory;
    std::string game, mounted;
    ~Unmount() {
      directory = game;
      umount2(mounted.c_str(), MNT_DETACH);
      fs::remove(mounted);
    }
  } unmount{directory_, directory_, mounted};
  directory_ = mounted;
  ExpectSaveFailure([&] {
    std::ofstream filler(mounted + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
    }
  });
}

// As root the permission bits would not stop the door: it runs as an unprivileged user then.
TEST_F(FaultTest, ASaveInADirectoryMadeReadOnlyEndsWithTheErrorAndKeepsThePlayers) {
  if (e2e::FakeDateEnvironment("").empty()) GTEST_SKIP() << "libfaketime is not installed";
  std::vector<std::string> launcher;
  std::string binary = QUIZLORD_BINARY;
  if (geteuid() == 0) {
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0)
      GTEST_SKIP() << "running as root without setpriv to drop to another user";
    constexpr int kNobody = 65534;
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
      if (chown(entry.path().c_str(), kNobody, kNobody) != 0)
        GTEST_SKIP() << "cannot hand the game to another user";
    }
    if (chown(directory_.c_str(), kNobody, kNobody) != 0)
      GTEST_SKIP() << "cannot hand the game to another user";
    launcher = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    // The build may lie where that user cannot reach (a checkout in a private directory): the
    // door runs from a copy the user can read.
    binary_copy_ = testing_support::MakeTempDirectory("quizlord-binary");
    fs::permissions(binary_copy_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    binary = binary_copy_ + "/quizlord";
    fs::copy_file(QUIZLORD_BINARY, binary);
    fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  ExpectSaveFailure(
      [&] {
        fs::permissions(directory_,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
      },
      launcher, binary);
  fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::add);
}

// SIGHUP or SIGTERM at a random moment of a local session, once the door has drawn its first
// screen: it ends with 0 after its exit handler (the status line cleared), the sysop's terminal
// in the modes it came in, and the player file whole.
TEST_F(FaultTest, AnEndSignalAtAnyMomentEndsCleanlyAndGivesTheTerminalBack) {
  std::vector<std::string> env = e2e::FakeDateEnvironment("2026-12-20 10:00:00");
  if (env.empty()) GTEST_SKIP() << "libfaketime is not installed";
  struct LocalStep {
    std::string wait, keys;
  };
  const std::vector<LocalStep> steps = {
      {"Please enter your name:", "Sig Nal\r"},
      {"< Hit any key to continue >", " "},
      {"Exit to BBS", "p"},
      {"Fault question of kind M", "b\r"},
      {"Hit a key!", " "},
      {"Fault question of kind T", "t\r"},
      {"Hit a key!", " "},
      {"Fault question of kind F", "wrong\r"},
      {"Hit a key!", " "},
      {"(Y/N)", "n"},
      {"Exit to BBS", "E"},
      {"I hope we see you tomorrow!", " "},
  };
  const int kEndSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
  const termios cooked = FreshPtyModes();
  const std::string seeded = ReadFile(directory_ + "/user.dat");
  std::mt19937 random(20261223);
  for (int run = 0; run < 12; ++run) {
    const int signal_number = kEndSignals[run % std::size(kEndSignals)];
    const std::size_t after_step = 1 + random() % (steps.size() - 1);
    const auto delay = std::chrono::microseconds(random() % 3000);
    SCOPED_TRACE("signal " + std::to_string(signal_number) + " " + std::to_string(delay.count()) +
                 " us after the keys at \"" + steps[after_step - 1].wait + "\"");
    Fresh();
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG", "/L"};
    options.env = env;
    e2e::PtySession door(options);
    for (std::size_t i = 0; i < after_step; ++i) {
      ASSERT_TRUE(door.WaitForText(steps[i].wait)) << door.screen().Text();
      door.Type(steps[i].keys);
    }
    std::this_thread::sleep_for(delay);  // the random moment itself, not a wait for the door
    kill(door.pid(), signal_number);
    EXPECT_EQ(door.WaitForExit(std::chrono::seconds(10)), 0) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(24), "");
    EXPECT_EQ(door.screen().Row(25), "");
    termios after{};
    ASSERT_EQ(tcgetattr(door.master(), &after), 0);
    EXPECT_TRUE(SameModes(after, cooked))
        << "lflag " << std::hex << after.c_lflag << " instead of " << cooked.c_lflag;
    std::string players = ReadFile(directory_ + "/user.dat");
    EXPECT_EQ(players.size() % 40, 0u);
    EXPECT_GE(players.size(), seeded.size());
    for (std::size_t at = 0; at < seeded.size(); at += 40) {
      std::size_t found = players.find(seeded.substr(at, 40));
      EXPECT_TRUE(found != std::string::npos && found % 40 == 0)
          << "seeded player " << at / 40 << " kept whole";
    }
  }
}

}  // namespace
