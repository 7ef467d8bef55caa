// Many nodes of one board at once against 100,000 players: every node a real door on its own
// socket pair, all at the main menu, all pressing P at the same moment and playing one turn, in
// a few rounds of new callers. Figures: the turn (P to the main menu after it) median and 99th
// percentile beside as many back-to-back crash-safe saves of the same file, timed by a direct
// save loop before each round's turns (so that floors and turns meet the same machine, its load
// and its player file); what a door at its menu takes (PSS); the longest time
// from P to the first question, as the outside view of the longest lock wait; how many rewrites
// of the player file the turns took (a save takes the turns of the nodes waiting behind it);
// and, from traces of two more sessions (a new game directory's first, then a later one), their
// lock sections and syncs.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"

namespace {

using bench::DoorProcess;
using bench::Now;

constexpr int kPlayers = 100000;
constexpr int kNodeCounts[] = {16, 100, 300, 1000};
constexpr int kRounds = 3;

struct NodeTurn {
  std::string caller;  // as the player file holds it
  bool at_menu = false;
  bool ok = false;
  const char* stopped = "";  // what the caller waited for in vain
  double p_to_question_ms = 0;
  double turn_ms = 0;
};

// Node `node` of `directory`: its configuration file and the DOOR.SYS in its own directory,
// for the caller "Node Caller `caller`".
std::string PrepareNode(const std::string& directory, int node, const std::string& caller) {
  std::string n = std::to_string(node);
  std::filesystem::create_directory(directory + "/NODE" + n);
  bench::WriteFile(directory + "/NODE" + n + ".CFG", "GAP\r\nNODE" + n + "\\\r\nBench BBS\r\nSam Sysop\r\n0\r\n");
  bench::WriteDoorSys(directory + "/NODE" + n, "Node Caller " + caller);
  return "NODE" + n + ".CFG";
}

// Brings the door to the main menu; false when it does not get there.
bool ToMainMenu(DoorProcess& door) {
  if (!door.WaitFor("continue >", 90)) return false;
  door.Type(" ");
  return door.WaitFor(bench::kMenuEnd, 60);
}

// From the main menu, P and a turn of three right answers back to the main menu.
void PlayTurn(DoorProcess& door, NodeTurn& turn) {
  std::size_t mark = door.received().size();
  const std::size_t turn_start = mark;
  double start = Now();
  door.Type("P");
  turn.stopped = "saw no first question";
  bool ok = door.WaitFor("a) Berlin  b) Paris", 90, mark);
  turn.p_to_question_ms = (Now() - start) * 1000.0;
  const char* const kNext[] = {"T or F", "***********"};
  const char* const kKeys[] = {"b\r", "t\r", "shakespeare\r"};
  for (int question = 0; ok && question < 3; ++question) {
    turn.stopped = "saw no answer's result or next question";
    door.Type(kKeys[question]);
    ok = door.WaitFor("Hit a key!", 90, mark);
    mark = door.received().size();
    door.Type(" ");
    if (question < 2) ok = ok && door.WaitFor(kNext[question], 90, mark);
  }
  if (ok) turn.stopped = "saw no question after the turn";
  ok = ok && door.WaitFor("(Y/N)", 90, mark);
  mark = door.received().size();
  if (ok) {
    door.Type("n");
    turn.stopped = "saw no main menu after the turn";
  }
  ok = ok && door.WaitFor(bench::kMenuEnd, 120, mark);
  if (ok) turn.stopped = "";
  if (!ok && door.received().find("files are busy", turn_start) != std::string::npos)
    turn.stopped = "saw the files busy past the lock's wait limit";
  turn.turn_ms = (Now() - start) * 1000.0;
  turn.ok = ok;
}

// How many finished turns have no record of their caller in the player file; -1 when the file
// is damaged (not whole records).
int TurnsNotStored(const std::string& directory, const std::vector<NodeTurn>& turns) {
  std::ifstream file(directory + "/user.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() % 40 != 0) return -1;
  std::set<std::string> stored;
  for (std::size_t at = 0; at < bytes.size(); at += 40) {
    const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[at]), 25);
    stored.insert(bytes.substr(at + 1, length));
  }
  int missing = 0;
  for (const NodeTurn& turn : turns) {
    if (turn.ok && stored.count(turn.caller) == 0) ++missing;
  }
  return missing;
}

// The renames onto `name` an inotify descriptor (watching IN_MOVED_TO) has seen, and closes it;
// -1 when it is not one.
int CountRewrites(int watch, const std::string& name) {
  if (watch < 0) return -1;
  int count = 0;
  alignas(inotify_event) char events[65536];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && name == event->name) ++count;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  return count;
}

// What one door at its main menu costs the machine, in kB of proportional set size (PSS, from
// /proc/PID/smaps_rollup); -1 when it cannot be read.
long DoorPssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return -1;
}

long ProcFileNumber(const char* path) {
  std::ifstream file(path);
  long value = -1;
  file >> value;
  return value;
}

// ": 12 saw no first question, 3 ..." for the turns that did not finish.
std::string StopsText(const std::map<std::string, int>& stops) {
  std::string text;
  for (const auto& [what, count] : stops)
    text += (text.empty() ? ": " : ", ") + std::to_string(count) + " " + what;
  return text;
}

// Raises the soft limit `resource` to its hard limit when `needed` is more; an empty text when
// the limit then holds `needed`, else why not.
std::string Raise(int resource, const char* name, rlim_t needed) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return std::string("getrlimit ") + name + " failed";
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(resource, &limit);
    getrlimit(resource, &limit);
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return "";
  return std::string(name) + " allows " + std::to_string(limit.rlim_cur) + ", " +
         std::to_string(needed) + " needed";
}

// Makes room for `nodes` doors at once (each with its pseudo-terminal, its socket, its process
// and the bench's thread for it), raising the bench's own limits; `door_kb` is what one door
// took in a smaller run (-1: not known). An empty text when the machine holds them, else why not.
std::string MakeRoom(int nodes, long door_kb) {
  const rlim_t descriptors = 2 * static_cast<rlim_t>(nodes) + 64;
  std::string why = Raise(RLIMIT_NOFILE, "RLIMIT_NOFILE", descriptors);
  if (!why.empty()) return why;
  // Processes and threads of the whole machine count against the pid space and, for this user,
  // against RLIMIT_NPROC; /proc/loadavg's fourth field holds how many there are.
  long tasks = 0;
  std::ifstream load("/proc/loadavg");
  std::string skip, running_total;
  load >> skip >> skip >> skip >> running_total;
  if (std::size_t slash = running_total.find('/'); slash != std::string::npos)
    tasks = std::atol(running_total.c_str() + slash + 1);
  const long needed_tasks = 2L * nodes + 64;
  why = Raise(RLIMIT_NPROC, "RLIMIT_NPROC", static_cast<rlim_t>(needed_tasks + tasks));
  if (!why.empty()) return why;
  const long pid_max = ProcFileNumber("/proc/sys/kernel/pid_max");
  if (pid_max > 0 && pid_max - tasks < needed_tasks)
    return "pid_max " + std::to_string(pid_max) + " with " + std::to_string(tasks) +
           " tasks running";
  const long ptys =
      ProcFileNumber("/proc/sys/kernel/pty/max") - ProcFileNumber("/proc/sys/kernel/pty/nr");
  if (ptys < nodes + 16) return std::to_string(ptys) + " pseudo-terminals free";
  long available_kb = -1;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.rfind("MemAvailable:", 0) == 0) available_kb = std::atol(line.c_str() + 13);
  }
  // Half the memory free is left to the machine's other work.
  if (door_kb > 0 && available_kb > 0 && 2 * door_kb * nodes > available_kb)
    return std::to_string(nodes) + " doors of " + std::to_string(door_kb) + " kB and " +
           std::to_string(available_kb) + " kB available";
  return "";
}

// One round: `nodes` new callers (named for round `round`) brought to their main menus; with
// all of them there, `at_menu` runs (the floor is taken then), and all press P at once.
template <typename AtMenu>
void PlayRound(const std::string& directory, int nodes, int round, std::vector<NodeTurn>& turns,
               AtMenu at_menu, long& door_kb) {
  std::latch ready(nodes + 1), go(1);
  std::vector<pid_t> pids(static_cast<std::size_t>(nodes), -1);
  std::vector<std::thread> threads;
  for (int node = 1; node <= nodes; ++node) {
    const std::string caller = std::to_string(round) + " " + std::to_string(node);
    std::string config = PrepareNode(directory, node, caller);
    threads.emplace_back([&, node, config, caller] {
      DoorProcess door;
      NodeTurn turn;
      turn.caller = "NODE CALLER " + caller;
      turn.at_menu =
          door.Start(directory, DoorProcess::Line::kSocketPair, {}, config) && ToMainMenu(door);
      if (turn.at_menu) pids[static_cast<std::size_t>(node - 1)] = door.pid();
      ready.count_down();
      go.wait();
      if (turn.at_menu) PlayTurn(door, turn);
      turns[static_cast<std::size_t>(round * nodes + node - 1)] = turn;
      door.Stop();
    });
  }
  ready.arrive_and_wait();
  for (std::size_t i = 0; i < pids.size() && i < 8; ++i) {  // a few doors tell
    if (pids[i] > 0) door_kb = std::max(door_kb, DoorPssKb(pids[i]));
  }
  at_menu();
  go.count_down();
  for (std::thread& thread : threads) thread.join();
}

// `nodes` nodes in kRounds rounds, the save floor taken before each round's turns with its
// doors at their menus, so that floors and turns meet the same machine; `door_kb` is what a
// door took in the previous run and is set to what one takes in this one.
void MeasureNodes(int nodes, long& door_kb) {
  std::string n = std::to_string(nodes);
  std::string key = "nodes." + n;
  std::string of = ", " + n + " nodes, 100,000 players";
  std::string floor_label = n + " back-to-back save floors (median of " + std::to_string(kRounds) +
                            ", one before each round), 100,000 players";
  if (std::string why = MakeRoom(nodes, door_kb); !why.empty()) {
    bench::ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + of,
                         "skipped, the machine cannot hold them: " + why);
    return;
  }
  std::string directory = bench::MakeDirectory("quizlord-nodes-bench");
  bench::WriteGameDirectory(directory, kPlayers);
  std::vector<char> buffer;
  bench::SaveFloorMs(directory, buffer);  // a previous copy for the rename to replace

  // Each rewrite of the player file renames the new one over it: counted, one save of many turns
  // being the point of the waiting turns.
  const int rewrites = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (rewrites >= 0) inotify_add_watch(rewrites, directory.c_str(), IN_MOVED_TO);
  std::vector<NodeTurn> turns(static_cast<std::size_t>(nodes * kRounds));
  std::vector<double> floors;
  bool floor_ok = true;
  long this_door_kb = -1;
  for (int round = 0; round < kRounds; ++round) {
    PlayRound(
        directory, nodes, round, turns,
        [&] {
          double floor_ms = 0;
          for (int save = 0; save < nodes; ++save) {
            double ms = bench::SaveFloorMs(directory, buffer);
            floor_ok = floor_ok && ms >= 0;
            floor_ms += ms;
          }
          floors.push_back(floor_ms);
        },
        this_door_kb);
  }
  door_kb = std::max(door_kb, this_door_kb);

  std::vector<double> turn_ms, wait_ms;
  int not_at_menu = 0;
  std::map<std::string, int> stops;  // why turns did not finish
  for (const NodeTurn& turn : turns) {
    not_at_menu += turn.at_menu ? 0 : 1;
    if (turn.at_menu && !turn.ok) ++stops[turn.stopped];
    if (!turn.ok) continue;
    turn_ms.push_back(turn.turn_ms);
    wait_ms.push_back(turn.p_to_question_ms);
  }
  const double floor_ms = bench::Median(floors);
  const std::string turns_of = " (" + std::to_string(kRounds) + " rounds)" + of;
  if (!floor_ok) {
    bench::ReportMissing(key + ".save_floor_ms", n + " back-to-back save floors",
                         "the copy failed");
  } else {
    bench::Report(key + ".save_floor_ms", floor_label, floor_ms, "ms");
    bench::Report(key + ".save_floor_range_ms", "  the floors' range (highest less lowest)",
                  *std::max_element(floors.begin(), floors.end()) -
                      *std::min_element(floors.begin(), floors.end()),
                  "ms");
  }
  if (this_door_kb > 0)
    bench::Report(key + ".door_pss_kb", "memory of a door at its main menu (PSS)" + of,
                  this_door_kb, "kB");
  if (turn_ms.size() != turns.size()) {
    bench::ReportMissing(
        key + ".turn_p99_ms", "turn 99th percentile" + of,
        std::to_string(not_at_menu) + " doors did not reach the main menu, " +
            std::to_string(turns.size() - turn_ms.size() - static_cast<std::size_t>(not_at_menu)) +
            " turns did not finish (of " + std::to_string(turns.size()) + ")" + StopsText(stops));
    if (!turn_ms.empty()) {
      bench::Report(key + ".finished_turn_p99_ms",
                    "  99th percentile of the " + std::to_string(turn_ms.size()) + " finished turns",
                    bench::Percentile(turn_ms, 0.99), "ms");
    }
  } else if (floor_ok) {
    bench::Report(key + ".turn_median_ms", "turn (P to main menu) median" + turns_of,
                  bench::Median(turn_ms), "ms", bench::AtMost(1.5 * floor_ms, "(1.5x floors)"));
    bench::Report(key + ".turn_p99_ms", "turn (P to main menu) 99th percentile" + turns_of,
                  bench::Percentile(turn_ms, 0.99), "ms",
                  bench::AtMost(1.5 * floor_ms, "(1.5x floors)"));
    bench::Report(key + ".longest_p_to_question_ms", "longest P to 1st question (lock wait from outside)" + of,
                  *std::max_element(wait_ms.begin(), wait_ms.end()), "ms");
  }
  const int saves = CountRewrites(rewrites, "user.dat");
  if (saves >= 0) {
    bench::Report(key + ".player_file_rewrites", "player file rewrites a round of turns" + of,
                  static_cast<double>(saves) / kRounds, "rewrites");
  } else {
    bench::ReportMissing(key + ".player_file_rewrites",
                         "player file rewrites a round of turns" + of, "inotify failed");
  }
  const int lost = TurnsNotStored(directory, turns);
  if (lost < 0) {
    bench::ReportMissing(key + ".turns_lost", "finished turns not stored" + of,
                         "user.dat is damaged");
  } else {
    bench::Report(key + ".turns_lost", "finished turns not stored" + of, lost, "turns",
                  bench::AtMost(0));
  }
  bench::RemoveDirectory(directory);
}

struct TracedSession {
  bool ok = false;
  int locks = 0;
  int syncs = 0;
};

// One session of node `node` (logon, a turn, the exit) traced for its lock calls and syncs.
TracedSession TraceSession(const std::string& directory, int node) {
  TracedSession session;
  std::string config = PrepareNode(directory, node, std::to_string(node));
  std::string trace = directory + "/trace" + std::to_string(node) + ".txt";
  DoorProcess door;
  bool ok = door.Start(directory, DoorProcess::Line::kSocketPair, {}, config,
                       {"strace", "-f", "-qq", "-e", "trace=flock,fsync,fdatasync", "-o", trace}) &&
            ToMainMenu(door);
  NodeTurn turn;
  if (ok) PlayTurn(door, turn);
  ok = ok && turn.ok;
  if (ok) {
    std::size_t mark = door.received().size();
    door.Type("e");
    ok = door.WaitFor("I hope we see you tomorrow!", 30, mark);
    if (ok) door.Type(" ");
    ok = ok && door.WaitForExit(30) == 0;
  }
  door.Stop();
  std::ifstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("flock(") != std::string::npos &&
        (line.find("LOCK_EX") != std::string::npos || line.find("LOCK_SH") != std::string::npos)) {
      ++session.locks;
    }
    if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos)
      ++session.syncs;
  }
  session.ok = ok;
  return session;
}

// Two sessions of one game directory traced for their lock calls and syncs: its very first, whose
// claim makes the claim journal (and syncs its directory once), then one as every later session
// of the board is.
void LockSectionsAndSyncs() {
  const char* kLocks = "session.lock_sections";
  const char* kSyncs = "session.fsyncs";
  const char* kFirstSyncs = "session.first_fsyncs";
  const char* kLocksLabel = "lock sections a session (flock LOCK_SH/EX, strace), 100,000 players";
  const char* kSyncsLabel = "fsyncs a session (fsync, fdatasync, strace), 100,000 players";
  const char* kFirstSyncsLabel = "fsyncs of a game directory's first session (claim journal made)";
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    bench::ReportMissing(kFirstSyncs, kFirstSyncsLabel, "strace is not installed");
    bench::ReportMissing(kLocks, kLocksLabel, "strace is not installed");
    bench::ReportMissing(kSyncs, kSyncsLabel, "strace is not installed");
    return;
  }
  std::string directory = bench::MakeDirectory("quizlord-nodes-trace");
  bench::WriteGameDirectory(directory, kPlayers);
  const TracedSession first = TraceSession(directory, 2);
  const TracedSession later = first.ok ? TraceSession(directory, 1) : TracedSession{};
  if (!first.ok) {
    bench::ReportMissing(kFirstSyncs, kFirstSyncsLabel, "the traced session did not end normally");
  } else {
    bench::Report(kFirstSyncs, kFirstSyncsLabel, first.syncs, "fsyncs");
  }
  if (!later.ok) {
    bench::ReportMissing(kLocks, kLocksLabel, "the traced session did not end normally");
    bench::ReportMissing(kSyncs, kSyncsLabel, "the traced session did not end normally");
  } else {
    bench::Report(kLocks, kLocksLabel, later.locks, "sections", bench::AtMost(3));
    bench::Report(kSyncs, kSyncsLabel, later.syncs, "fsyncs", bench::AtMost(3));
  }
  bench::RemoveDirectory(directory);
}

}  // namespace

// Node counts on the command line replace the usual ones ("nodes_bench 1000").
int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<int> counts(std::begin(kNodeCounts), std::end(kNodeCounts));
  if (argc > 1) counts.clear();
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  long door_kb = -1;
  for (int nodes : counts) {
    if (nodes > 0) MeasureNodes(nodes, door_kb);
  }
  LockSectionsAndSyncs();
  return 0;
}
