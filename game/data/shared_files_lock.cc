#include "game/data/shared_files_lock.h"

#include "platform/files/dos_error.h"
#include "platform/files/file_lock.h"
#include "platform/process/exit.h"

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
