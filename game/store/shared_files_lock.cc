#include "game/store/shared_files_lock.h"

#include "platform/files/dos_error.h"
#include "platform/files/file_lock.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"

namespace {
platform::FileLock lock;
String held_directory;  // of the open hold
int depth = 0;
std::uint32_t holds = 0;
SharedFilesWaiter* waiter = nullptr;

// Waits for the lock in steps, serving the caller between them, and ends the session when
// another holder keeps it past the limit. Each step sleeps in the kernel on the lock file, opened
// once for the whole wait: the lock passes to this node the moment the holder lets go, and the
// kernel wakes one waiter for it, not every one.
int AcquireServingCaller(const String& lock_path, LockWaitLimit* limit) {
  // A wait that ends the session (or a test's run) leaves no lock file open behind it.
  struct ClosedUnlessTaken {
    ~ClosedUnlessTaken() {
      if (!lock.held()) lock.Release();
    }
  } closed_unless_taken;
  const std::uint64_t started = platform::GetClock().MonotonicMs();
  for (;;) {
    const int error = lock.AcquireWithin(lock_path, kSharedFilesServeMs);
    if (error != platform::kDosOk || lock.held()) return error;
    if (platform::GetClock().MonotonicMs() - started >= kSharedFilesWaitLimitMs) {
      const char* message = limit != nullptr ? limit->GiveUp() : kFilesBusyMessage;
      if (message != nullptr) {
        lock.Release();
        waiter->EndFilesBusy(message);
      }
    }
    waiter->Serve();
  }
}
}  // namespace

SharedFilesLock::SharedFilesLock(const GameFiles& files) : SharedFilesLock(files, nullptr) {}

SharedFilesLock::SharedFilesLock(const GameFiles& files, LockWaitLimit& limit) : SharedFilesLock(files, &limit) {}

SharedFilesLock::SharedFilesLock(const GameFiles& files, LockWaitLimit* limit) {
  if (depth == 0) {
    const String lock_path = files.Path(kSharedFilesLockName);
    int error = waiter != nullptr ? AcquireServingCaller(lock_path, limit) : lock.Acquire(lock_path);
    if (error != platform::kDosOk) platform::RuntimeError(error);
    held_directory = files.directory();
    ++holds;
  } else if (held_directory != files.directory().view()) {
    platform::RuntimeError(platform::kDosTooManyOpenFiles);
  }
  ++depth;
}

SharedFilesLock::~SharedFilesLock() {
  if (--depth == 0) lock.Release();
}

std::uint32_t SharedFilesLock::Hold() { return depth > 0 ? holds : 0; }

void SharedFilesLock::InstallWaiter(SharedFilesWaiter* installed) { waiter = installed; }
