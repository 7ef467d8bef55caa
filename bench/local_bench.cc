// Figures of a local session: the CPU the door uses while it waits at the main menu and in a
// chat, and the time from a local key to its effect on the sysop's terminal.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using bench::RunSeconds;
using bench::WakeUps;
using bench::Now;

struct Door {
  int master = -1;
  pid_t pid = -1;
  std::string output;

  // Reads until `text` shows up after `from`, or `timeout` seconds pass.
  bool WaitFor(const std::string& text, double timeout, std::size_t from = 0) {
    double until = Now() + timeout;
    while (output.find(text, from) == std::string::npos) {
      double left = until - Now();
      if (left <= 0) return false;
      pollfd fd{master, POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left * 1000) + 1);
      char buffer[65536];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Type(const std::string& keys) {
    if (write(master, keys.data(), keys.size()) < 0) std::perror("write");
  }
};

}  // namespace

int main() {
  char directory[] = "/tmp/quizlord-bench-XXXXXX";
  if (!mkdtemp(directory)) return 1;
  std::string binary = QUIZLORD_BINARY;
  std::string game = binary.substr(0, binary.find_last_of('/')) + "/game";
  std::string copy = "cp -R '" + game + "/.' '" + directory + "' 2>/dev/null || cp -R '" +
                     std::string(QUIZLORD_SOURCE_DIR) + "/sample/.' '" + directory + "'";
  if (system(copy.c_str()) != 0) return 1;

  Door door;
  winsize size{25, 80, 0, 0};
  door.pid = forkpty(&door.master, nullptr, nullptr, &size);
  if (door.pid == 0) {
    if (chdir(directory) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    execl(binary.c_str(), binary.c_str(), "DOOR.CFG", "/L", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(door.master, F_SETFL, fcntl(door.master, F_GETFL) | O_NONBLOCK);
  bool ready = door.WaitFor("name:", 5);
  door.Type("Bench Caller\r");
  ready = ready && door.WaitFor("continue >", 5);
  door.Type(" ");
  ready = ready && door.WaitFor("Version", 5);
  if (!ready) {
    std::printf("local: the door did not reach the main menu\n");
    return 1;
  }

  double cpu_before = RunSeconds(door.pid);
  long wakes_before = WakeUps(door.pid);
  double wall_before = Now();
  door.WaitFor("never shown", 10);
  double cpu = RunSeconds(door.pid) - cpu_before;
  double wall = Now() - wall_before;
  double wakes = static_cast<double>(WakeUps(door.pid) - wakes_before) / wall;
  std::printf("local idle at main menu: %.4f s CPU in %.1f s = %.3f%% of one core, %.1f wake-ups/s "
              "(goal < 0.05%%, a few wake-ups/s)\n",
              cpu, wall, 100.0 * cpu / wall, wakes);

  // Home switches the status line between the caller's data and the key help.
  std::vector<double> latencies;
  // The redraw reaches the terminal in one write, so its first bytes mark the effect.
  for (int i = 0; i < 200; ++i) {
    std::size_t from = door.output.size();
    double start = Now();
    door.Type("\x1b[H");
    if (!door.WaitFor("\x1b[", 2, from)) break;
    latencies.push_back((Now() - start) * 1000.0);
    door.WaitFor("never shown", 0.005);  // let the rest of the redraw arrive
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty()) {
    std::printf("local key to screen (Home, %zu presses): median %.3f ms, 95th %.3f ms (goal median < 5 ms)\n",
                latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100]);
  }
  // F10: the chat waits for either side's keys.
  std::size_t before_chat = door.output.size();
  door.Type("\x1b[21~");
  if (door.WaitFor("Chat Mode", 5, before_chat)) {
    door.WaitFor("never shown", 0.5);
    cpu_before = RunSeconds(door.pid);
    wakes_before = WakeUps(door.pid);
    wall_before = Now();
    door.WaitFor("never shown", 10);
    cpu = RunSeconds(door.pid) - cpu_before;
    wall = Now() - wall_before;
    wakes = static_cast<double>(WakeUps(door.pid) - wakes_before) / wall;
    std::printf("local idle in a chat: %.4f s CPU in %.1f s = %.3f%% of one core, %.1f wake-ups/s "
                "(goal < 0.05%%, a few wake-ups/s)\n",
                cpu, wall, 100.0 * cpu / wall, wakes);
  } else {
    std::printf("local: F10 did not open the chat\n");
  }
  kill(door.pid, SIGTERM);
  waitpid(door.pid, nullptr, 0);
  std::string remove = std::string("rm -rf '") + directory + "'";
  return system(remove.c_str()) == 0 ? 0 : 1;
}
