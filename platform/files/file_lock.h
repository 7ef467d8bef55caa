// An advisory lock between processes (several BBS nodes running in one directory). The lock is
// held on a lock file of its own, so the files it guards keep their formats.
#pragma once

#include <string_view>

#include "platform/files/file_system.h"

namespace platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();  // releases
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits until this process holds the exclusive lock named by the DOS name `lock_name` (the
  // file is created when missing, mode 0666 less the umask as every file of the door, so that
  // the nodes of several users of one group can share it; a link or anything but a regular file
  // of one name there is refused, as host_file.h says). A lock already held by this object is
  // released first. Programs the door runs do not inherit the lock. Returns a DosError. The wait
  // blocks in the kernel for as long as it takes (the sysop's tools); a wait that must go on
  // serving the caller uses AcquireWithin in steps.
  int Acquire(std::string_view lock_name);
  // Takes the lock only when no other holder has it, without waiting: kDosOk with held() false
  // when another holds it. Otherwise as Acquire.
  int TryAcquire(std::string_view lock_name);
  // As TryAcquire, but waits for another holder at most `max_ms`, through the wait point's
  // sleeper (platform/time/wait_point.h), which takes the lock the moment it is let go.
  int AcquireWithin(std::string_view lock_name, int max_ms);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  // `wait_ms` < 0: for as long as it takes; 0: not at all.
  int Lock(std::string_view lock_name, int wait_ms, FailureCause& cause);

  int fd_ = -1;
};

}  // namespace platform
