/*
 * Helps tests run a program in the background: one function finds a free loopback port, the other
 * starts the program with its output appended to a file.
 */
#include "tests/e2e/background_program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/e2e/door_environment.h"

namespace e2e {

// Binding to port 0 lets the kernel choose; the probe is closed so the number can be bound again.
// Returns 0 on failure.
int UnusedLoopbackPort() {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  return port;
}

pid_t SpawnInOwnGroup(std::vector<std::string> arguments, const std::string& output) {
  std::vector<std::string> variables = DoorEnvironment({});
  // The lists are built before the fork, leaving the child only system calls.
  std::vector<char*> argv = ExecList(arguments);
  std::vector<char*> envp = ExecList(variables);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  // With its own group, the program and its children can be signalled together.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(126);  // the test ended before the line above
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  int null = open("/dev/null", O_RDONLY);
  if (out < 0 || null < 0) _exit(126);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

}  // namespace e2e
