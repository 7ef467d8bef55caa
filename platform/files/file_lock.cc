/*
 * Takes an exclusive flock on a lock file and drops it again. The three acquiring calls differ
 * only in the wait they pass to Lock, which stores the descriptor in fd_ only once the lock is
 * held. Giving up on another holder still returns kDosOk, so callers must check held() too.
 */
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "platform/files/host_file.h"
#include "platform/time/wait_point.h"

namespace platform {

FileLock::~FileLock() { Release(); }

int FileLock::Acquire(std::string_view lock_name) {
  FailureCause cause = FailureCause::kOther;
  const int error = Lock(lock_name, -1, cause);
  return NoteFileFailure(error, cause, "Locking %s failed.", lock_name);
}

int FileLock::TryAcquire(std::string_view lock_name) {
  FailureCause cause = FailureCause::kOther;
  const int error = Lock(lock_name, 0, cause);
  return NoteFileFailure(error, cause, "Locking %s failed.", lock_name);
}

int FileLock::AcquireWithin(std::string_view lock_name, int max_ms) {
  FailureCause cause = FailureCause::kOther;
  // Lock takes a negative wait as endless, so -5 becomes 0, a single try.
  const int error = Lock(lock_name, max_ms > 0 ? max_ms : 0, cause);
  return NoteFileFailure(error, cause, "Locking %s failed.", lock_name);
}

int FileLock::Lock(std::string_view lock_name, int wait_ms, FailureCause& cause) {
  const bool wait = wait_ms < 0;
  // Comes before the open: flock treats a second open of the same file as a rival, so this object
  // could block on itself.
  Release();
  char path[kHostPathMax];
  if (!ResolveDosName(lock_name, path)) return kDosPathNotFound;
  // Close-on-exec (as every open of OpenHostFile): a program run from the door must not inherit
  // (and so keep) the lock.
  int fd;
  const int error = OpenHostFile(path, O_RDWR | O_CREAT, fd, cause);
  // With O_CREAT a missing entry can only be a missing directory: path not found.
  if (error != kDosOk) return error == kDosFileNotFound ? kDosPathNotFound : error;
  int result;
  do {
    result = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && !wait && errno == EWOULDBLOCK) {
    if (wait_ms > 0 && LockWithin(fd, wait_ms)) {
      fd_ = fd;
      return kDosOk;
    }
    close(fd);
    return kDosOk;
  }
  if (result != 0) {
    // errno is read before close can overwrite it.
    int error = DosErrorFromErrno(errno);
    close(fd);
    return error;
  }
  fd_ = fd;
  return kDosOk;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // A forked child's copy of the descriptor would keep the lock held after close alone.
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
