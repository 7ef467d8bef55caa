// The door as Linux BBS software runs it in the background: the caller's line on standard input
// and output (a socket), no terminal, the sysop's messages on standard error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/door_environment.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using e2e::QuestionRecord;
using e2e::ReadFile;
using e2e::WriteFile;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The program started with "DOOR.CFG" in `directory` and `env` added to DoorEnvironment's; the
// test holds the caller's end of the line and reads standard error.
class HeadlessDoor {
 public:
  HeadlessDoor(const std::string& directory, const std::vector<std::string>& env,
               const std::string& config = "DOOR.CFG") {
    int line[2];
    int errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0 || pipe(errors) != 0) {
      throw std::runtime_error("socketpair or pipe failed");
    }
    std::vector<std::string> variables = e2e::DoorEnvironment(env);
    std::vector<std::string> arguments = {QUIZLORD_BINARY, config};
    std::vector<char*> envp = e2e::ExecList(variables);
    std::vector<char*> argv = e2e::ExecList(arguments);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      dup2(line[1], 0);
      dup2(line[1], 1);
      dup2(errors[1], 2);
      close(line[0]);
      close(line[1]);
      close(errors[0]);
      close(errors[1]);
      execve(QUIZLORD_BINARY, argv.data(), envp.data());
      _exit(127);
    }
    close(line[1]);
    close(errors[1]);
    caller_ = line[0];
    errors_fd_ = errors[0];
    SetNonBlocking(caller_);
    SetNonBlocking(errors_fd_);
  }

  ~HeadlessDoor() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      e2e::ForgetFakeTime(pid_);
    }
    close(caller_);
    close(errors_fd_);
  }

  void Type(const std::string& keys) {
    if (send(caller_, keys.data(), keys.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "the line to the door is closed";
    }
  }

  // Reads the line until `text` has come after everything an earlier wait found.
  bool WaitFor(const std::string& text, milliseconds timeout = milliseconds(10000)) {
    auto until = steady_clock::now() + timeout;
    for (;;) {
      std::size_t at = received_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (steady_clock::now() >= until || !Pump(10)) return false;
    }
  }

  // The exit code once the program ended within `timeout`, else -1.
  int WaitForExit(milliseconds timeout) {
    auto until = steady_clock::now() + timeout;
    while (!exited_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        e2e::ForgetFakeTime(pid_);
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (steady_clock::now() >= until) return -1;
      Pump(10);
    }
    Pump(0);
    return code_;
  }

  // What the program wrote to standard error so far.
  const std::string& errors() {
    Pump(0);
    return errors_;
  }
  const std::string& received() const { return received_; }
  pid_t pid() const { return pid_; }

  // The caller hangs up: the door's end of the line reads end of file.
  void HangUp() { shutdown(caller_, SHUT_RDWR); }

 private:
  // Reads what is there on both; false once the door closed the line.
  bool Pump(int timeout_ms) {
    pollfd fds[2] = {{caller_, POLLIN, 0}, {errors_fd_, POLLIN, 0}};
    poll(fds, 2, timeout_ms);
    char buffer[65536];
    bool open = true;
    for (ssize_t n; (n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT)) != -1;) {
      if (n == 0) {
        open = false;
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
    }
    for (ssize_t n; (n = read(errors_fd_, buffer, sizeof buffer)) > 0;) {
      errors_.append(buffer, static_cast<std::size_t>(n));
    }
    return open;
  }

  pid_t pid_ = -1;
  int caller_ = -1;
  int errors_fd_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::string received_;
  std::size_t seen_ = 0;
  std::string errors_;
};

class HeadlessDoorTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = e2e::MakeGameDirectory(); }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  // DOOR.SYS for an ANSI caller on COM1 with `minutes` left, on node `node`.
  void WriteDoorSys(const std::string& name, const std::string& minutes, const std::string& node = "1") {
    WriteFile(directory_ + "/DOOR.SYS",
              testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {4, node}, {10, name}, {15, "20"},
                                            {19, minutes}, {20, "GR"}}));
  }

  std::string directory_;
};

// The bulletin lines of options.cfg name the player file (in capitals) and a folder that does
// not exist: the turn is saved, those two bulletins are skipped with a message on standard
// error, the third is written, and the caller goes on to the main menu.
TEST_F(HeadlessDoorTest, BulletinsThatCannotBeWrittenLeaveTheTurnSavedAndTheSessionGoingOn) {
  WriteDoorSys("Bulletin Caller", "60");
  WriteFile(directory_ + "/options.cfg", "0\r\nY\r\n\r\nUSER.DAT\r\nnofolder\\topten.asc\r\ntopten.bbs\r\n\r\n2\r\n");
  HeadlessDoor door(directory_, {});
  ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
  door.Type(" ");
  ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();
  door.Type("P");
  ASSERT_TRUE(door.WaitFor("Your Answer :")) << door.received();
  for (int question = 1; question <= 3; ++question) {
    SCOPED_TRACE(question);
    door.Type("x\r");
    ASSERT_TRUE(door.WaitFor("Hit a key!")) << door.received();
    door.Type(" ");
  }
  ASSERT_TRUE(door.WaitFor("Do you wish to enter a question? (Y/N)")) << door.received();
  door.Type("n");
  ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();

  const std::string& errors = door.errors();
  EXPECT_NE(errors.find("■ Bulletin not written to 'USER.DAT': the game keeps its own data there\n"),
            std::string::npos) << errors;
  EXPECT_NE(errors.find("■ Bulletin not written to 'nofolder\\topten.asc': error 3 moving bull.asc\n"),
            std::string::npos) << errors;
  EXPECT_EQ(errors.find("Runtime error"), std::string::npos) << errors;

  door.Type("E");
  ASSERT_TRUE(door.WaitFor("I hope we see you tomorrow!")) << door.received();
  door.Type(" ");
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);

  std::string players = ReadFile(directory_ + "/user.dat");
  ASSERT_EQ(players.size(), 40u) << "the player file holds the saved turn, not a bulletin";
  EXPECT_EQ(players.substr(0, 16), std::string("\x0f") + "BULLETIN CALLER");
  EXPECT_NE(ReadFile(directory_ + "/topten.bbs").find("BULLETIN CALLER"), std::string::npos);
  for (const char* left : {"bull.ans", "bull.asc", "bull.bbs", "nofolder"}) {
    EXPECT_FALSE(std::filesystem::exists(directory_ + "/" + left)) << left;
  }
}

// A game directory that the door's user cannot write ends the door at once, before the caller
// sees the title, with one message for the sysop and the exit code of an access denied; before,
// the title waited for the caller and the first lock then ended the door.
TEST_F(HeadlessDoorTest, AGameDirectoryTheDoorCannotWriteEndsItBeforeTheTitle) {
  // The drop file in a folder of its own, which the door may write as a BBS's node folder.
  const std::string node = testing_support::MakeTempDirectory("quizlord-node");
  WriteFile(node + "/DOOR.SYS", testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {10, "Locked Out"},
                                                             {15, "20"}, {19, "60"}, {20, "GR"}}));
  WriteFile(directory_ + "/NODE.CFG", "GAP\r\n" + node + "/\r\nThe Quizlord Test BBS\r\nSam Sysop\r\n0\r\n");
  struct RemovedAfter {
    std::string path;
    ~RemovedAfter() { testing_support::RemoveTempDirectory(path); }
  } node_removed{node};
  // Root writes whatever the permission bits say: the directory is mounted read-only over
  // itself instead.
  struct Unwritable {
    std::string path;
    bool mounted = false;
    ~Unwritable() {
      if (mounted) umount2(path.c_str(), MNT_DETACH);
      chmod(path.c_str(), 0700);
    }
  } unwritable{directory_};
  if (geteuid() == 0) {
    if (mount(directory_.c_str(), directory_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "root, and no bind mount to make the directory read-only: " << std::strerror(errno);
    }
    unwritable.mounted = true;
    ASSERT_EQ(mount(nullptr, directory_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  } else {
    ASSERT_EQ(chmod(directory_.c_str(), 0555), 0);
  }
  HeadlessDoor door(directory_, {}, "NODE.CFG");
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 5);
  const std::string& errors = door.errors();
  EXPECT_NE(errors.find(" cannot be written by this user: every node's user must be able to make and replace files "
                        "there.\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("\u25A0 The game directory "), errors.find("\u25A0 ")) << "the first message";
  EXPECT_EQ(errors.find("Runtime error"), std::string::npos) << errors;
  EXPECT_EQ(door.received().find("continue >"), std::string::npos) << door.received();
}

// A PCBOARD.SYS whose binary name field holds a CR. The caller plays a perfect turn and views
// the scoreboard, which makes the leader the all-time best in history.dat, a CR LF text file.
// Before, the CR went into that file and every later start ended with "Runtime error 106".
TEST_F(HeadlessDoorTest, AControlCharacterInTheCallersNameNeverReachesTheHistory) {
  WriteFile(directory_ + "/DOOR.CFG", "PCB\r\n.\\\r\nThe Quizlord Test BBS\r\nSam Sysop\r\n0\r\n");
  std::string pcboard(128, ' ');
  pcboard.replace(11, 1, "Y");
  pcboard.replace(18, 5, "38400");
  pcboard[23] = 1;  // USERS record 1
  pcboard[24] = 0;
  pcboard.replace(84, 6, "EVIL\rX");
  pcboard[109] = 60;  // minutes
  pcboard[110] = 0;
  pcboard[125] = '1';
  WriteFile(directory_ + "/PCBOARD.SYS", pcboard);
  WriteFile(directory_ + "/USERS", std::string(400, ' '));
  WriteFile(directory_ + "/mques.dat", QuestionRecord("Test", "Pick a", "a) yes  b) no", "a"));
  WriteFile(directory_ + "/tques.dat", QuestionRecord("Test", "True?", "T or F", "T"));
  WriteFile(directory_ + "/fques.dat", QuestionRecord("Test", "Say X", "*", "X"));
  {
    HeadlessDoor door(directory_, {});
    ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
    door.Type(" ");
    ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();
    door.Type("P");
    ASSERT_TRUE(door.WaitFor("Your Answer :")) << door.received();
    for (const char* answer : {"a\r", "T\r", "X\r"}) {
      SCOPED_TRACE(answer);
      door.Type(answer);
      ASSERT_TRUE(door.WaitFor("CORRECT ANSWER!")) << door.received();
      door.Type(" ");
    }
    ASSERT_TRUE(door.WaitFor("(Y/N)")) << door.received();
    door.Type("n");
    ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();
    door.Type("V");
    ASSERT_TRUE(door.WaitFor("< Hit any key >")) << door.received();
    door.Type(" ");
    ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();
    door.Type("E");
    ASSERT_TRUE(door.WaitFor("tomorrow!")) << door.received();
    door.Type(" ");
    EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);
  }
  std::string history = ReadFile(directory_ + "/history.dat");
  EXPECT_EQ(history.substr(0, 8), "EVIL X\r\n") << history;
  EXPECT_EQ(ReadFile(directory_ + "/user.dat").substr(0, 7), "\x06" "EVIL X");

  HeadlessDoor again(directory_, {});
  ASSERT_TRUE(again.WaitFor("continue >")) << again.received();
  again.Type(" ");
  EXPECT_TRUE(again.WaitFor("xit to BBS")) << again.received() << again.errors();
  EXPECT_EQ(again.errors().find("Runtime error"), std::string::npos) << again.errors();
}

// A caller with two minutes left sends XOFF at the main menu and nothing more. Every clock of
// the door, the monotonic one too, runs twenty times as fast (faketime), so its minutes pass in
// seconds.
TEST_F(HeadlessDoorTest, ACallersXoffDoesNotKeepTheDoorPastTheTimeLimit) {
  constexpr int kSpeedUp = 20;
  std::vector<std::string> env = e2e::FastClockEnvironment("2026-12-20 10:00:00", kSpeedUp);
  if (env.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteDoorSys("Xoff Caller", "2");
  HeadlessDoor door(directory_, env);
  ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
  door.Type(" ");
  ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();
  door.Type("\x13");
  auto xoff = steady_clock::now();

  // The time limit comes two minutes after the start; its message is held for the send budget
  // (2160 ticks of the door's clock, 118.7 s at the least) and then sent all the same. Before,
  // the XOFF held it until the caller hung up. How long the budget takes at the door's clock
  // depends on how often the door gets the processor to see its ticks, so only the door's own
  // ending marks the end; the wait for it is a bound against a door that never ends.
  ASSERT_TRUE(door.WaitFor("Sorry, your time has expired!", milliseconds(120'000))) << door.received();
  const auto fake_seconds =
      std::chrono::duration_cast<milliseconds>(steady_clock::now() - xoff).count() * kSpeedUp / 1000;
  std::printf("[ figures  ] the time limit's message came %lld s (at the door's clock) after the XOFF\n",
              static_cast<long long>(fake_seconds));
  EXPECT_GE(fake_seconds, 118) << "the XOFF held the message for the whole budget";
  EXPECT_EQ(door.WaitForExit(milliseconds(30'000)), 0);
}

// Another node holding the game's files: a process that takes the lock of `directory`, stops
// itself (SIGSTOP) and so keeps the lock until it is killed. It stops in a process group of its
// own: when the test command runs in the background its group may be orphaned, and there the
// kernel sends SIGHUP and SIGCONT to every member whenever one exits while another is stopped,
// which would free the lock and end the other tests' doors. SIGHUP is ignored and a SIGCONT
// stops it again, all the same.
class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const std::string& directory) {
    const std::string path = directory + "/quizlord.lck";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
      signal(SIGHUP, SIG_IGN);
      for (;;) raise(SIGSTOP);
    }
    int status = 0;
    stopped_ = pid_ > 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  ~StoppedLockHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;

  bool stopped() const { return stopped_; }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

const std::string kFilesBusy = "The game's files are busy (QUIZLORD.LCK held by another node); try again later!";

// Another node holds the game directory's files, stopped, for the whole test.
class HeldFilesTest : public HeadlessDoorTest {
 protected:
  void SetUp() override {
    HeadlessDoorTest::SetUp();
    holder_ = std::make_unique<StoppedLockHolder>(directory_);
    ASSERT_TRUE(holder_->stopped());
  }
  void TearDown() override {
    holder_.reset();
    HeadlessDoorTest::TearDown();
  }

  // How much faster the door's clocks run in the tests that wait for its time limit or its wait's.
  static constexpr int kSpeedUp = 10;

 private:
  std::unique_ptr<StoppedLockHolder> holder_;
};

// The title screen's key starts the logon, which reads the files under the lock: the door waits.
void WaitAtTheLogon(HeadlessDoor& door) {
  ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
  door.Type(" ");
  ASSERT_EQ(door.WaitForExit(milliseconds(500)), -1) << "the door did not wait: " << door.errors();
}

// The caller waiting for another node's files hangs up: the door notices, as at a prompt, and
// ends at once. Before, it blocked in the kernel until the other node let go.
TEST_F(HeldFilesTest, ACallerWhoHangsUpWhileAnotherNodeHoldsTheFilesEndsTheDoorAtOnce) {
  WriteDoorSys("Waiting Caller", "60");
  HeadlessDoor door(directory_, {});
  WaitAtTheLogon(door);
  ASSERT_FALSE(HasFatalFailure());
  door.HangUp();
  const auto hung_up = steady_clock::now();
  // A second is the behaviour; the bound allows for a loaded machine.
  EXPECT_EQ(door.WaitForExit(milliseconds(2000)), 0) << door.errors();
  std::printf("[ figures  ] the waiting door ended %lld ms after the hang-up\n",
              static_cast<long long>(
                  std::chrono::duration_cast<milliseconds>(steady_clock::now() - hung_up).count()));
  EXPECT_NE(door.errors().find("ended: lost carrier (exit 0)"), std::string::npos) << door.errors();
}

// A caller with a minute left who reaches the logon 45 seconds in (the door's clocks run ten
// times as fast): the minute runs out 15 seconds into the wait, before the wait's own limit.
TEST_F(HeldFilesTest, TheTimeLimitEndsADoorWaitingForAnotherNodesFiles) {
  std::vector<std::string> env = e2e::FastClockEnvironment("2026-12-20 10:00:00", kSpeedUp);
  if (env.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteDoorSys("Late Caller", "1");
  const auto started = steady_clock::now();
  HeadlessDoor door(directory_, env);
  ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
  std::this_thread::sleep_until(started + milliseconds(45'000 / kSpeedUp));
  door.Type(" ");
  EXPECT_TRUE(door.WaitFor("Sorry, your time has expired!", milliseconds(20'000)))
      << door.received();
  EXPECT_EQ(door.WaitForExit(milliseconds(10'000)), 0) << door.errors();
  EXPECT_NE(door.errors().find("ended: time limit (exit 0)"), std::string::npos) << door.errors();
  EXPECT_EQ(door.errors().find(kFilesBusy), std::string::npos) << door.errors();
}

// Another node that keeps the files past the wait's limit (30 seconds, three here): the caller
// and the sysop are told which file is busy and the door ends, nothing written.
TEST_F(HeldFilesTest, AHoldPastTheWaitsLimitEndsTheDoorWithTheFilesBusy) {
  std::vector<std::string> env = e2e::FastClockEnvironment("2026-12-20 10:00:00", kSpeedUp);
  if (env.empty()) GTEST_SKIP() << "faketime is not installed";
  WriteDoorSys("Busy Caller", "60");
  const std::string players = ReadFile(directory_ + "/user.dat");
  HeadlessDoor door(directory_, env);
  WaitAtTheLogon(door);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(door.WaitFor(kFilesBusy, milliseconds(20'000))) << door.received();
  EXPECT_EQ(door.WaitForExit(milliseconds(10'000)), 0) << door.errors();
  const std::string& errors = door.errors();
  EXPECT_NE(errors.find(kFilesBusy + "\n"), std::string::npos) << errors;
  EXPECT_NE(errors.find("quizlord: node 1: Busy Caller: ended: files busy (exit 0)\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(ReadFile(directory_ + "/user.dat"), players);
  EXPECT_FALSE(std::filesystem::exists(directory_ + "/newuser.dat"));
}

// Headless, every end of the door is told on standard error for the BBS's log: the message that
// ended it, when there is one, and then exactly one end line naming the node, the caller as the
// drop file gives the name, and how the session ended.
struct LoggedEnding {
  const char* name;
  const char* minutes;                            // the caller's time left in DOOR.SYS
  void (*prepare)(const std::string& directory);  // files changed before the door starts
  void (*drive)(HeadlessDoor& door);              // what the caller or the BBS does then
  int code;                                       // 128 + the signal when killed by one
  const char* message;                            // the line before the end line; "" for none
  const char* end_line;
};

void PrintTo(const LoggedEnding& ending, std::ostream* out) { *out << ending.name; }

void LeaveFilesAsShipped(const std::string&) {}

void GoToMenu(HeadlessDoor& door) {
  ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
  door.Type(" ");
  ASSERT_TRUE(door.WaitFor("xit to BBS")) << door.received();
}

void DoNothing(HeadlessDoor&) {}

const LoggedEnding kLoggedEndings[] = {
    {"Normal", "60", LeaveFilesAsShipped,
     [](HeadlessDoor& door) {
       GoToMenu(door);
       door.Type("E");
       ASSERT_TRUE(door.WaitFor("tomorrow!")) << door.received();
       door.Type(" ");
     },
     0, "", "quizlord: node 3: Log Caller: ended: normal (exit 0)"},
    {"LostCarrier", "60", LeaveFilesAsShipped,
     [](HeadlessDoor& door) {
       GoToMenu(door);
       door.HangUp();
     },
     0, "Loss of Carrier Detected!  Returning to BBS!", "quizlord: node 3: Log Caller: ended: lost carrier (exit 0)"},
    {"MissingOptions", "60", [](const std::string& directory) { std::filesystem::remove(directory + "/options.cfg"); },
     DoNothing, 1, "Error reading OPTIONS.CFG file, does not exist",
     "quizlord: node 3: Log Caller: ended: error (exit 1)"},
    {"MissingBank", "60", [](const std::string& directory) { std::filesystem::remove(directory + "/mques.dat"); },
     [](HeadlessDoor& door) {
       GoToMenu(door);
       door.Type("P");
     },
     1, "Error reading MQUES.DAT file!\nPlease let your sysop know you got this error",
     "quizlord: node 3: Log Caller: ended: error (exit 1)"},
    {"RuntimeError", "60",
     [](const std::string& directory) { WriteFile(directory + "/options.cfg", "0\r\nY\r\n\r\n0\r\n0\r\n0\r\n\r\nmany\r\n"); },
     [](HeadlessDoor& door) {
       ASSERT_TRUE(door.WaitFor("continue >")) << door.received();
       door.Type(" ");
     },
     106, "Runtime error 106", "quizlord: node 3: Log Caller: ended: runtime error 106 (exit 106)"},
    {"TimeLimit", "0", LeaveFilesAsShipped, DoNothing, 0, "Sorry, your time has expired!",
     "quizlord: node 3: Log Caller: ended: time limit (exit 0)"},
    {"StartupError", "60", [](const std::string& directory) { WriteFile(directory + "/DOOR.CFG", "XYZ\r\n.\\\r\n"); },
     DoNothing, 0, "■ Error in configuration--invalid BBS type 'XYZ'!",
     "quizlord: node 1: (no caller): ended: start-up error (exit 0)"},
    {"EndSignal", "60", LeaveFilesAsShipped,
     [](HeadlessDoor& door) {
       GoToMenu(door);
       kill(door.pid(), SIGTERM);
     },
     0, "", "quizlord: node 3: Log Caller: ended: signal SIGTERM (exit 0)"},
    {"CrashSignal", "60", LeaveFilesAsShipped,
     [](HeadlessDoor& door) {
       GoToMenu(door);
       kill(door.pid(), SIGSEGV);
     },
     128 + SIGSEGV, "", "quizlord: node 3: Log Caller: ended: crash (SIGSEGV)"},
};

class LoggedEndingTest : public HeadlessDoorTest, public ::testing::WithParamInterface<LoggedEnding> {};

TEST_P(LoggedEndingTest, TheMessageAndOneEndLineReachStandardError) {
  const LoggedEnding& ending = GetParam();
  WriteDoorSys("Log Caller", ending.minutes, "3");
  ending.prepare(directory_);
  HeadlessDoor door(directory_, {});
  ending.drive(door);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(door.WaitForExit(milliseconds(10000)), ending.code) << door.errors();
  const std::string& errors = door.errors();
  if (*ending.message != '\0') {
    EXPECT_NE(errors.find(std::string(ending.message) + "\n"), std::string::npos) << errors;
  }
  const std::string end_line = std::string(ending.end_line) + "\n";
  ASSERT_GE(errors.size(), end_line.size()) << errors;
  EXPECT_EQ(errors.substr(errors.size() - end_line.size()), end_line) << "the last line: " << errors;
  EXPECT_EQ(errors.find(": ended: "), errors.rfind(": ended: ")) << "one end line: " << errors;
}

INSTANTIATE_TEST_SUITE_P(Endings, LoggedEndingTest, ::testing::ValuesIn(kLoggedEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// Three nodes finish their turns while a fourth holds the game's files. When it lets go, the
// first of the three to get the files saves all three turns in one rewrite of the player file;
// the other two find theirs stored and write nothing.
TEST_F(HeadlessDoorTest, TurnsFinishedWhileAnotherNodeHoldsTheFilesGoIntoOneSave) {
  constexpr int kNodes = 3;
  std::vector<std::unique_ptr<HeadlessDoor>> doors;
  for (int node = 1; node <= kNodes; ++node) {
    const std::string n = std::to_string(node);
    std::filesystem::create_directory(directory_ + "/NODE" + n);
    WriteFile(directory_ + "/NODE" + n + ".CFG", "GAP\r\nNODE" + n + "\\\r\nThe Test BBS\r\nSam Sysop\r\n0\r\n");
    WriteFile(directory_ + "/NODE" + n + "/DOOR.SYS",
              testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {4, n}, {10, "Queued Caller " + n},
                                            {15, "20"}, {19, "60"}, {20, "GR"}}));
    doors.push_back(std::make_unique<HeadlessDoor>(directory_, std::vector<std::string>{}, "NODE" + n + ".CFG"));
  }
  for (auto& started : doors) {
    HeadlessDoor& door = *started;
    GoToMenu(door);
    ASSERT_FALSE(HasFatalFailure());
    door.Type("P");
    ASSERT_TRUE(door.WaitFor("Your Answer :")) << door.received();
    for (int question = 1; question <= 3; ++question) {
      door.Type("x\r");
      ASSERT_TRUE(door.WaitFor("Hit a key!")) << door.received();
      door.Type(" ");
    }
    ASSERT_TRUE(door.WaitFor("Do you wish to enter a question? (Y/N)")) << door.received();
  }

  auto holder = std::make_unique<StoppedLockHolder>(directory_);
  ASSERT_TRUE(holder->stopped());
  for (auto& door : doors) door->Type("n");
  // Each node offers its turn before it waits for the files.
  const auto until = steady_clock::now() + milliseconds(10000);
  auto all_offered = [&] {
    const std::string offers = ReadFile(directory_ + "/waitturn.dat");
    for (int node = 1; node <= kNodes; ++node) {
      if (offers.find("QUEUED CALLER " + std::to_string(node)) == std::string::npos) return false;
    }
    return true;
  };
  while (!all_offered() && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(all_offered()) << ReadFile(directory_ + "/waitturn.dat");
  for (auto& door : doors) EXPECT_EQ(door->received().find("xit to BBS", door->received().rfind("(Y/N)")), std::string::npos);

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, directory_.c_str(), IN_MOVED_TO), 0);
  holder.reset();
  for (auto& door : doors) EXPECT_TRUE(door->WaitFor("xit to BBS")) << door->received();

  int rewrites = 0;
  alignas(inotify_event) char events[8192];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && std::string(event->name) == "user.dat") ++rewrites;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  EXPECT_EQ(rewrites, 1) << "rewrites of the player file for the three turns";
  const std::string players = ReadFile(directory_ + "/user.dat");
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_NE(players.find("QUEUED CALLER " + std::to_string(node)), std::string::npos) << node;
  }
}

}  // namespace
