/*
 * Forks children that run a test's function, and turns their end into one number.
 * StartChildWithPid builds on StartChild, holding the child at a pipe until its id is known.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace testing_support {

int StartChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 125;
    try {
      code = body();
    } catch (...) {
    }
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // could otherwise appear twice.
    _exit(code);
  }
  return pid;
}

int StartChildWithPid(int pid, const std::function<int()>& body) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int gate[2];
    if (pipe(gate) != 0) return -1;
    const int last = open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
    // The kernel hands out the id after the last one: for 4321, "4320" is written.
    const std::string before = std::to_string(pid - 1);
    const bool asked = last >= 0 && write(last, before.data(), before.size()) == static_cast<ssize_t>(before.size());
    if (last >= 0) close(last);
    if (!asked) {
      close(gate[0]);
      close(gate[1]);
      return -1;
    }
    // The child waits at the gate until it is known to have the id: one that has another runs
    // nothing.
    const int child = StartChild([&] {
      // With its own write end open, the child would never see end of file if the parent died.
      close(gate[1]);
      char go = 0;
      if (read(gate[0], &go, 1) != 1 || go != 'y') return 0;
      return body();
    });
    close(gate[0]);
    const char go = child == pid ? 'y' : 'n';
    const bool told = write(gate[1], &go, 1) == 1;
    close(gate[1]);
    if (child == pid && told) return child;
    WaitChild(child);
  }
  return -1;
}

int WaitChild(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGKILL, signal 9, gives 137.
  return 128 + WTERMSIG(status);
}

void KillChild(int pid) { kill(pid, SIGKILL); }

}  // namespace testing_support
