// An advisory lock between processes (several BBS nodes running in one directory). The lock is
// held on a lock file of its own, so the files it guards keep their formats.
#pragma once

#include <string_view>

namespace platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();  // releases
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits until this process holds the exclusive lock named by the DOS name `lock_name` (the
  // file is created when missing, mode 0644). A lock already held by this object is released
  // first. Programs the door runs do not inherit the lock. Returns a DosError. The wait blocks
  // in the kernel, not at the wait point: an advisory lock has no descriptor to poll. A wait
  // that must stay at the wait point calls TryAcquire between pauses instead.
  int Acquire(std::string_view lock_name);
  // Takes the lock only when no other holder has it, without waiting: kDosOk with held() false
  // when another holds it. Otherwise as Acquire.
  int TryAcquire(std::string_view lock_name);
  void Release();
  bool held() const { return fd_ >= 0; }

 private:
  int Lock(std::string_view lock_name, bool wait);

  int fd_ = -1;
};

}  // namespace platform
