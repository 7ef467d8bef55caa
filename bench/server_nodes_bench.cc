// Many callers of one board at once through the game server, as a busy board's callers arrive:
// systemd-socket-activate (the accept engine of systemd's Accept=yes sockets) listens on a
// loopback port and starts `quizlord-server rlogin` on each connection, which takes a node of the
// board (a server.cfg board line with as many nodes as callers) and runs the door on the
// connection. All callers connect at once, reach the main menu, press P at the same moment and
// play one turn, in a few rounds of new callers, against 100,000 players. Figures: the turn
// median and 99th percentile beside as many back-to-back save floors, taken with the callers at
// their menus before each round's turns; every finished turn stored; and what a connection costs
// the machine, the proportional set sizes (PSS) of its server and its door summed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_nodes.h"
#include "bench/bench_support.h"

namespace {

using bench::DoorProcess;
using bench::NodeTurn;
using bench::Now;

constexpr int kPlayers = 100000;
constexpr int kConnectionCounts[] = {100, 300, 1000};
constexpr int kRounds = 3;
constexpr char kSocketActivate[] = "/usr/bin/systemd-socket-activate";
constexpr char kBoardKey[] = "bench-board-key";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The processes `pid` has started and not yet reaped (/proc/PID/task/PID/children).
std::vector<pid_t> Children(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::ifstream file("/proc/" + id + "/task/" + id + "/children");
  std::vector<pid_t> children;
  for (pid_t child; file >> child;) children.push_back(child);
  return children;
}

// The accept engine on a loopback port, in a process group of its own, its messages in `log`;
// its pid (-1 when it did not start listening within 10 seconds) and the port.
pid_t StartEngine(const std::string& config, const std::string& log, int& port) {
  const int probe = bench::ListenLoopback(port);
  if (probe < 0) return -1;
  close(probe);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    std::FILE* out = std::freopen(log.c_str(), "w", stderr);
    if (out == nullptr) _exit(126);
    dup2(fileno(stderr), 1);
    execl(kSocketActivate, kSocketActivate, "--inetd", "-a", "-l", address.c_str(), QUIZLORD_SERVER,
          "rlogin", "--config", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  setpgid(pid, pid);
  for (const double until = Now() + 10; Now() < until; usleep(10000)) {
    if (ReadFile(log).find("Listening on") != std::string::npos) return pid;
  }
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return -1;
}

// What each connection the engine `engine` serves costs: its server's PSS and its door's
// (the server's child), in kB, one a connection; `server_kb` gets the servers' alone.
std::vector<double> ConnectionPssKb(pid_t engine, std::vector<double>& server_kb) {
  std::vector<double> connections;
  for (pid_t server : Children(engine)) {
    const long server_pss = bench::PssKb(server);
    if (server_pss < 0) continue;
    long total = server_pss;
    for (pid_t door : Children(server)) total += std::max(0L, bench::PssKb(door));
    connections.push_back(static_cast<double>(total));
    server_kb.push_back(static_cast<double>(server_pss));
  }
  return connections;
}

// One round: `connections` new callers (named for round `round`) connect at once and are
// brought to their main menus; with all of them there, `at_menu` runs (the memory and the floor
// are taken then) and all press P at once. Returns when every call has ended and the engine has
// reaped its servers, so that the next round finds every node free.
template <typename AtMenu>
void PlayRound(pid_t engine, int port, int connections, int round, std::vector<NodeTurn>& turns,
               AtMenu at_menu) {
  std::latch ready(connections + 1), go(1);
  std::vector<std::thread> threads;
  for (int call = 1; call <= connections; ++call) {
    threads.emplace_back([&, call] {
      const std::string number = std::to_string(round) + " " + std::to_string(call);
      const std::string caller = "Server Caller " + number;
      NodeTurn turn;
      turn.caller = "SERVER CALLER " + number;  // as the door stores it
      DoorProcess line;
      const int fd = bench::ConnectLoopback(port);
      if (fd >= 0) {
        line.Attach(fd);
        line.Type(std::string(1, '\0') + caller + '\0' + kBoardKey + '\0' + "ansi/38400" + '\0');
        turn.at_menu = bench::ToMainMenu(line);
      }
      ready.count_down();
      go.wait();
      if (turn.at_menu) bench::PlayTurn(line, turn);
      turns[static_cast<std::size_t>(round * connections + call - 1)] = turn;
      line.Stop();  // the caller hangs up at the menu
    });
  }
  ready.arrive_and_wait();
  at_menu();
  go.count_down();
  for (std::thread& thread : threads) thread.join();
  for (const double until = Now() + 60; Now() < until && !Children(engine).empty();) usleep(20000);
}

// `connections` callers at once in kRounds rounds; `connection_kb` is what a connection took in
// the previous run and is set to what one takes in this one.
void MeasureConnections(int connections, long& connection_kb) {
  const std::string n = std::to_string(connections);
  const std::string key = "server_nodes." + n;
  const std::string of = ", " + n + " RLogin callers, 100,000 players";
  if (access(kSocketActivate, X_OK) != 0) {
    bench::ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + of,
                         "systemd-socket-activate is not installed");
    return;
  }
  // Each connection: the bench's socket and thread, the server and its door.
  if (std::string why = bench::MakeRoom(connections, {.descriptors = 1, .tasks = 3, .ptys = 0, .kb = connection_kb});
      !why.empty()) {
    bench::ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + of,
                         "skipped, the machine cannot hold them: " + why);
    return;
  }
  const std::string root = bench::MakeDirectory("quizlord-server-nodes-bench");
  const std::string game = root + "/game";
  mkdir(game.c_str(), 0700);
  bench::WriteGameDirectory(game, kPlayers);
  std::vector<char> buffer;
  bench::SaveFloorMs(game, buffer);  // a previous copy for the rename to replace
  const std::string config = root + "/server.cfg";
  bench::WriteFile(config, "board BENCH " + std::string(kBoardKey) + " " + game + " nodes " + n + "\nwork " +
                               root + "/work\ndoor " + QUIZLORD_BINARY + "\n");
  int port = 0;
  const pid_t engine = StartEngine(config, root + "/engine.log", port);
  if (engine < 0) {
    bench::ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + of,
                         "systemd-socket-activate did not start listening");
    bench::RemoveDirectory(root);
    return;
  }

  bench::TurnsRun run = bench::StartTurnsRun(key, of, connections, kRounds, 1.0, "(1.0x floors)", game);
  std::vector<double> connection_pss, server_pss;
  for (int round = 0; round < kRounds; ++round) {
    PlayRound(engine, port, connections, round, run.turns, [&] {
      const std::vector<double> round_pss = ConnectionPssKb(engine, server_pss);
      connection_pss.insert(connection_pss.end(), round_pss.begin(), round_pss.end());
      run.floors.push_back(bench::SaveFloorsMs(game, connections, buffer));
      run.claim_floors.push_back(bench::ClaimSyncFloorsMs(game, connections));
    });
  }
  kill(-engine, SIGTERM);
  waitpid(engine, nullptr, 0);

  if (connection_pss.empty()) {
    bench::ReportMissing(key + ".connection_pss_kb", "memory of a connection at its main menu (PSS)" + of,
                         "no server's smaps_rollup could be read");
  } else {
    bench::Report(key + ".connection_pss_kb",
                  "memory of a connection at its main menu (PSS, server and door), median" + of,
                  bench::Median(connection_pss), "kB");
    bench::Report(key + ".server_pss_kb", "  of it the server's, median", bench::Median(server_pss), "kB");
    connection_kb = std::max(connection_kb, static_cast<long>(bench::Percentile(connection_pss, 0.99)));
  }
  bench::ReportTurns(run);
  bench::RemoveDirectory(root);
}

}  // namespace

// Connection counts on the command line replace the usual ones ("server_nodes_bench 1000").
int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<int> counts(std::begin(kConnectionCounts), std::end(kConnectionCounts));
  if (argc > 1) counts.clear();
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  long connection_kb = -1;
  for (int connections : counts) {
    if (connections > 0) MeasureConnections(connections, connection_kb);
  }
  return 0;
}
