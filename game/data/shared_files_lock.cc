#include "game/data/shared_files_lock.h"

#include "platform/dos_error.h"
#include "platform/exit.h"
#include "platform/file_lock.h"

namespace {
platform::FileLock lock;
int depth = 0;
std::uint32_t holds = 0;
}  // namespace

SharedFilesLock::SharedFilesLock() {
  if (depth == 0) {
    int error = lock.Acquire(kSharedFilesLockName);
    if (error != platform::kDosOk) platform::RuntimeError(error);
    ++holds;
  }
  ++depth;
}

SharedFilesLock::~SharedFilesLock() {
  if (--depth == 0) lock.Release();
}

std::uint32_t SharedFilesLock::Hold() { return depth > 0 ? holds : 0; }
