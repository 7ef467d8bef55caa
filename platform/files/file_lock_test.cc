#include "platform/files/file_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(FileLockTest, AMissingDirectoryIsReported) {
  FileLock lock;
  EXPECT_EQ(lock.Acquire("nodir\\quiz.lck"), kDosPathNotFound);
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace platform
