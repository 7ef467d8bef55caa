#include "platform/files/file_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testing_support::MakeHostDirectory;
using testing_support::TempDir;

// The next byte from `fd` within `timeout_ms`, or -1.
int ReadByte(int fd, int timeout_ms) {
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, timeout_ms) != 1) return -1;
  char byte;
  return read(fd, &byte, 1) == 1 ? byte : -1;
}

class FileLockTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(FileLockTest, ASecondProcessWaitsUntilTheLockIsReleased) {
  MakeHostDirectory("Data");
  FileLock lock;
  // The lock file is made as the umask says, so that nodes of several users of one group (umask
  // 002) can all open it.
  const mode_t mask = umask(002);
  ASSERT_EQ(lock.Acquire("data\\QUIZ.LCK"), kDosOk);
  umask(mask);
  EXPECT_TRUE(lock.held());
  struct stat info;
  ASSERT_EQ(stat("Data/QUIZ.LCK", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    FileLock other;
    bool ok = write(pipe_fds[1], "W", 1) == 1;  // about to wait
    ok = ok && other.Acquire("DATA\\quiz.lck") == kDosOk;
    ok = ok && write(pipe_fds[1], "A", 1) == 1;  // acquired
    _exit(ok ? 0 : 1);
  }
  close(pipe_fds[1]);
  EXPECT_EQ(ReadByte(pipe_fds[0], 10000), 'W');
  EXPECT_EQ(ReadByte(pipe_fds[0], 300), -1) << "the second process got the lock while it was held";
  lock.Release();
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(ReadByte(pipe_fds[0], 10000), 'A');
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(pipe_fds[0]);

  // The child has ended, and with it its lock: this process gets it again at once.
  EXPECT_EQ(lock.Acquire("Data/quiz.lck"), kDosOk);
}

TEST_F(FileLockTest, ATryWhileAnotherProcessHoldsTheLockDoesNotWaitAndDoesNotTakeIt) {
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quiz.lck"), kDosOk);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fork shares the parent's lock; a fresh open of the file is another holder.
    FileLock other;
    bool ok = other.TryAcquire("QUIZ.LCK") == kDosOk && !other.held();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  lock.Release();
  FileLock again;
  EXPECT_EQ(again.TryAcquire("quiz.lck"), kDosOk);
  EXPECT_TRUE(again.held());
}

// A bounded wait gives up while the holder keeps the lock, and takes it as soon as the holder lets
// go rather than at the end of its step: the child's step is far longer than the hold.
TEST_F(FileLockTest, ABoundedWaitGivesUpOrTakesTheLockWhenItIsLetGo) {
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quiz.lck"), kDosOk);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    FileLock other;
    bool ok = other.AcquireWithin("quiz.lck", 50) == kDosOk && !other.held();
    ok = ok && write(pipe_fds[1], "G", 1) == 1;  // gave up; the parent now lets go
    ok = ok && other.AcquireWithin("quiz.lck", 60'000) == kDosOk && other.held();
    ok = ok && write(pipe_fds[1], "A", 1) == 1;
    _exit(ok ? 0 : 1);
  }
  close(pipe_fds[1]);
  EXPECT_EQ(ReadByte(pipe_fds[0], 10000), 'G');
  lock.Release();
  EXPECT_EQ(ReadByte(pipe_fds[0], 30000), 'A') << "the wait did not end when the lock was let go";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(pipe_fds[0]);
}

// The descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A wait in steps opens the lock file once and sleeps on it from step to step, instead of opening
// it anew for each try; Release closes it. (Two opens of the file in one process are two holders.)
TEST_F(FileLockTest, AWaitInStepsKeepsTheLockFileItOpened) {
  FileLock holder;
  ASSERT_EQ(holder.Acquire("quiz.lck"), kDosOk);
  const int before = OpenDescriptors();
  FileLock waiter;
  for (int step = 0; step < 3; ++step) {
    ASSERT_EQ(waiter.AcquireWithin("quiz.lck", 1), kDosOk);
    EXPECT_FALSE(waiter.held());
    EXPECT_EQ(OpenDescriptors(), before + 1) << "step " << step;
  }
  holder.Release();
  ASSERT_EQ(waiter.AcquireWithin("quiz.lck", 1), kDosOk);
  EXPECT_TRUE(waiter.held());
  waiter.Release();
  EXPECT_EQ(OpenDescriptors(), before - 1);
}

// How many times the process has slept and woken (voluntary context switches); -1 when unknown.
long WakeUps(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string field = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size(), field) == 0) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// Whether the process is asleep (state S in /proc).
bool Asleep(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = text.rfind(')');
  return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

// Many processes wait in one long step each for a held lock. When the holder lets go, one of them
// (perhaps with the next in the kernel's queue) is woken for it, not every one: a release costs
// the same whether ten or a thousand nodes wait, and a waiter does not wake meanwhile.
TEST_F(FileLockTest, ALetGoWakesOneWaiterNotEveryOne) {
  constexpr int kWaiters = 40;
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quiz.lck"), kDosOk);
  int answers[2];
  int go[2];
  ASSERT_EQ(pipe(answers), 0);
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(answers[0]);
      close(go[1]);
      FileLock other;
      bool ok = other.AcquireWithin("quiz.lck", 120'000) == kDosOk && other.held();
      ok = ok && write(answers[1], "A", 1) == 1;
      char byte;
      ok = ok && read(go[0], &byte, 1) >= 0;  // holds the lock until the test lets it go
      _exit(ok ? 0 : 1);
    }
    waiters.push_back(child);
  }
  close(answers[1]);
  close(go[0]);
  // Every waiter asleep, and staying so: each is in the kernel's queue.
  std::vector<long> before(kWaiters, -2);
  for (int settled = 0; settled < 3;) {
    usleep(50'000);
    bool same = true;
    for (int i = 0; i < kWaiters; ++i) {
      const long now = Asleep(waiters[i]) ? WakeUps(waiters[i]) : -2;
      same = same && now >= 0 && now == before[i];
      before[i] = now;
    }
    settled = same ? settled + 1 : 0;
  }
  lock.Release();
  EXPECT_EQ(ReadByte(answers[0], 30000), 'A');
  usleep(200'000);
  int woken = 0;
  for (int i = 0; i < kWaiters; ++i) woken += WakeUps(waiters[i]) != before[i];
  EXPECT_GE(woken, 1);
  EXPECT_LE(woken, 3) << "a release woke " << woken << " of " << kWaiters << " waiters";
  EXPECT_EQ(ReadByte(answers[0], 200), -1) << "a second waiter got the lock while the first held it";
  close(go[1]);  // the holder lets go, and each waiter after it in turn
  int taken = 1;
  while (ReadByte(answers[0], 30000) == 'A') ++taken;
  EXPECT_EQ(taken, kWaiters);
  for (pid_t child : waiters) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  close(answers[0]);
}

TEST_F(FileLockTest, AMissingDirectoryIsReported) {
  FileLock lock;
  EXPECT_EQ(lock.Acquire("nodir\\quiz.lck"), kDosPathNotFound);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace platform
