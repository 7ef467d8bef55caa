/*
 * Runs a test body in a forked process and turns the way that process ended into one number for
 * the parent.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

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
    // _exit skips the atexit handlers and stdio buffers inherited from the parent.
    _exit(code);
  }
  return pid;
}

int WaitChild(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

void KillChild(int pid) { kill(pid, SIGKILL); }

}  // namespace testing_support
