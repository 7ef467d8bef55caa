/*
 * Asks the kernel for the process id, for whether an id is in use and for random bytes.
 */
#include "platform/process/process_identity.h"

#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int CurrentProcessId() { return static_cast<int>(getpid()); }

bool ProcessRunning(int pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks the id; a failure such as EPERM still means the
  // process exists.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool RandomBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // A signal cut the call short before any byte arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
