/*
 * Nested holds share one file lock: the outermost acquires it, inner ones only raise the depth,
 * and the last destructor releases it.
 */
#include "game/data/shared_files_lock.h"

#include "platform/files/dos_error.h"
#include "platform/files/file_lock.h"
#include "platform/process/exit.h"

namespace {
platform::FileLock lock;
String held_directory;  // of the open hold
int depth = 0;
std::uint32_t holds = 0;
}  // namespace

SharedFilesLock::SharedFilesLock(const GameFiles& files) {
  if (depth == 0) {
    int error = lock.Acquire(files.Path(kSharedFilesLockName));
    if (error != platform::kDosOk) platform::RuntimeError(error);
    held_directory = files.directory();
    ++holds;
  } else if (held_directory != files.directory().view()) {
    // The lock already held is another directory's, so counting this as nested would leave these
    // files unlocked.
    platform::RuntimeError(platform::kDosTooManyOpenFiles);
  }
  ++depth;
}

SharedFilesLock::~SharedFilesLock() {
  if (--depth == 0) lock.Release();
}

// Nested holds share a number; the next outermost one gets a new one, 1 then 2.
std::uint32_t SharedFilesLock::Hold() { return depth > 0 ? holds : 0; }
