// The game server's cost to a caller: from the connection to the door's first screen through
// quizlord-server (the RLogin handshake read and answered, the node taken, DOOR32.SYS written,
// the door started on the connection), beside the door started directly on a socket pair with
// its DOOR.SYS already written. Both run headless on a Unix socket pair, in turns, in one run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"

namespace {

using bench::Now;

constexpr int kRuns = 7;
// The door's first output, its question whether the terminal speaks RIPscrip; and what the
// caller's first screen ends with, the title's pause, which comes after the door has waited 3
// seconds for a RIPscrip answer (no terminal here gives one, as most do not).
constexpr char kFirstOutput[] = "\x1b[!";
constexpr char kFirstScreen[] = "Hit any key";

struct Times {
  double first_output = -1;
  double first_screen = -1;
};

// Starts `argv` in `directory` with the socket `line` as descriptor `line_at` (and as standard
// input and output when that is 0), everything else on /dev/null; its pid.
pid_t Start(const std::string& directory, int line, int line_at, const std::vector<std::string>& argv,
            const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(directory.c_str()) != 0) _exit(126);
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  dup2(line, line_at);
  if (line_at == 0) dup2(line, 1);
  for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Seconds from `start` until the door's first output and its first screen arrived on `caller`
// after `sent` went out; -1 for what did not come within 10 seconds.
Times UntilFirstScreen(int caller, const std::string& sent, double start) {
  Times times;
  if (!sent.empty() && write(caller, sent.data(), sent.size()) < 0) return times;
  std::string received;
  while (received.find(kFirstScreen) == std::string::npos) {
    if (Now() - start > 10) return times;
    pollfd pfd{caller, POLLIN, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    char buffer[8192];
    ssize_t n = read(caller, buffer, sizeof buffer);
    if (n <= 0) return times;
    received.append(buffer, static_cast<std::size_t>(n));
    if (times.first_output < 0 && received.find(kFirstOutput) != std::string::npos) times.first_output = Now() - start;
  }
  times.first_screen = Now() - start;
  return times;
}

// One call: the connection made, the program started on it, the first screen awaited; the door
// is then hung up on and reaped.
Times OneCall(const std::string& directory, bool through_server, const std::string& config) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
  const double start = Now();
  pid_t pid;
  std::string handshake;
  if (through_server) {
    pid = Start(directory, pair[1], 0, {QUIZLORD_SERVER, "rlogin", "--config", config}, {});
    handshake = std::string(1, '\0') + "Bench Caller" + '\0' + "bench-board-key" + '\0' + "ansi/38400" + '\0';
  } else {
    pid = Start(directory, pair[1], 3, {QUIZLORD_BINARY, "DOOR.CFG"}, {"QUIZLORD_COM1=fd:3"});
  }
  close(pair[1]);
  const Times times = UntilFirstScreen(pair[0], handshake, start);
  close(pair[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return times;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/quizlord-server-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string root = pattern;
  const std::string game = root + "/game";
  mkdir(game.c_str(), 0700);
  bench::WriteGameDirectory(game, 100);
  bench::WriteDoorSys(game, "Bench Caller");
  const std::string config = root + "/server.cfg";
  bench::WriteFile(config, "board BENCH bench-board-key " + game + "\nwork " + root + "/work\ndoor " +
                               QUIZLORD_BINARY + "\n");

  std::vector<double> door_output, door_screen, server_output, server_screen;
  for (int run = 0; run < kRuns; ++run) {
    const Times door = OneCall(game, false, config);
    const Times server = OneCall(game, true, config);
    if (door.first_screen < 0 || server.first_screen < 0 || door.first_output < 0 || server.first_output < 0) {
      bench::ReportMissing("server.first_screen_ms", "connection to first screen through the server",
                           "no first screen within 10 s");
      return 1;
    }
    door_output.push_back(door.first_output * 1000);
    door_screen.push_back(door.first_screen * 1000);
    server_output.push_back(server.first_output * 1000);
    server_screen.push_back(server.first_screen * 1000);
  }
  const double door_output_ms = bench::Median(door_output);
  const double server_output_ms = bench::Median(server_output);
  bench::Report("server.door_first_output_ms", "door started directly on a socket pair: its first output, median",
                door_output_ms, "ms");
  bench::Report("server.first_output_ms", "RLogin connection through quizlord-server: the door's first output, median",
                server_output_ms, "ms");
  bench::Report("server.extra_ms", "the server's part (handshake, node, drop file, start): the difference",
                server_output_ms - door_output_ms, "ms");
  bench::Report("server.door_first_screen_ms", "door started directly on a socket pair: first screen, median",
                bench::Median(door_screen), "ms");
  bench::Report("server.first_screen_ms", "RLogin connection through quizlord-server: first screen, median",
                bench::Median(server_screen), "ms");
  std::system(("rm -rf " + root).c_str());
  return 0;
}
