/*
 * Gives SharedFilesLock a waiter that passes its calls on to the door's input functions, or a null
 * pointer to take it away.
 */
#include "game/session/caller_lock_wait.h"

#include "door/console/door_input.h"
#include "game/store/shared_files_lock.h"

namespace {

class CallerWaiter final : public SharedFilesWaiter {
 public:
  void Serve() override { DoorServeWhileWaiting(0); }
  [[noreturn]] void EndFilesBusy(const char* message) override { DoorEndFilesBusy(message); }
};

// Static, because the lock is handed its address, which must outlive the installing call.
CallerWaiter caller_waiter;

}  // namespace

void ServeCallerWhileWaiting(bool serve) {
  SharedFilesLock::InstallWaiter(serve ? &caller_waiter : nullptr);
}
