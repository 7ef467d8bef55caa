// Many nodes of one board at once against 100,000 players: every node a real door on its own
// socket pair, all at the main menu, all pressing P at the same moment and playing one turn.
// Figures: the turn (P to the main menu after it) median and 99th percentile beside as many
// back-to-back crash-safe saves of the same file, timed by a direct save loop, and beside the
// design's own floor (every claim's journal sync, as a direct loop makes them, and the rewrites
// the turns took, at the direct loop's time each); the longest time
// from P to the first question, as the outside view of the longest lock wait; how many rewrites
// of the player file the turns took (a save takes the turns of the nodes waiting behind it);
// and, from traces of two more sessions (a new game directory's first, then a later one), their
// lock sections and syncs.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <latch>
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

struct NodeTurn {
  bool ok = false;
  double p_to_question_ms = 0;
  double turn_ms = 0;
};

// Node `node` of `directory`: its configuration file and the DOOR.SYS in its own directory.
std::string PrepareNode(const std::string& directory, int node) {
  std::string n = std::to_string(node);
  std::filesystem::create_directory(directory + "/NODE" + n);
  bench::WriteFile(directory + "/NODE" + n + ".CFG", "GAP\r\nNODE" + n + "\\\r\nBench BBS\r\nSam Sysop\r\n0\r\n");
  bench::WriteDoorSys(directory + "/NODE" + n, "Node Caller " + n);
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
  double start = Now();
  door.Type("P");
  bool ok = door.WaitFor("a) Berlin  b) Paris", 90, mark);
  turn.p_to_question_ms = (Now() - start) * 1000.0;
  const char* const kNext[] = {"T or F", "***********"};
  const char* const kKeys[] = {"b\r", "t\r", "shakespeare\r"};
  for (int question = 0; ok && question < 3; ++question) {
    door.Type(kKeys[question]);
    ok = door.WaitFor("Hit a key!", 90, mark);
    mark = door.received().size();
    door.Type(" ");
    if (question < 2) ok = ok && door.WaitFor(kNext[question], 90, mark);
  }
  ok = ok && door.WaitFor("(Y/N)", 90, mark);
  mark = door.received().size();
  if (ok) door.Type("n");
  ok = ok && door.WaitFor(bench::kMenuEnd, 120, mark);
  turn.turn_ms = (Now() - start) * 1000.0;
  turn.ok = ok;
}

// How many of the player file's records belong to this run's callers.
int StoredCallers(const std::string& directory) {
  std::ifstream file(directory + "/user.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  int count = 0;
  for (std::size_t at = 0; at + 40 <= bytes.size(); at += 40) {
    if (bytes.compare(at + 1, 11, "NODE CALLER") == 0) ++count;
  }
  return bytes.size() % 40 == 0 ? count : -1;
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

// One claim's sync as a direct loop makes it: the turn's slot and the journal's entry written in
// place into a small file and brought to the disk, as a claim of a turn's questions does.
double ClaimSyncFloorMs(const std::string& directory) {
  const std::string journal = directory + "/floor.jnl";
  const double start = Now();
  const int fd = open(journal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const char slot[48] = {1};
  bool ok = pwrite(fd, slot, sizeof slot, 48) == sizeof slot;
  ok = ok && pwrite(fd, slot, 16, 0) == 16 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  return ok ? (Now() - start) * 1000.0 : -1;
}

void MeasureNodes(int nodes) {
  std::string directory = bench::MakeDirectory("quizlord-nodes-bench");
  bench::WriteGameDirectory(directory, kPlayers);
  std::vector<char> buffer;
  bench::SaveFloorMs(directory, buffer);  // a previous copy for the rename to replace
  double floor_ms = 0;
  bool floor_ok = true;
  for (int save = 0; save < nodes; ++save) {
    double ms = bench::SaveFloorMs(directory, buffer);
    floor_ok = floor_ok && ms >= 0;
    floor_ms += ms;
  }
  ClaimSyncFloorMs(directory);  // the file made, as every claim but a directory's first finds it
  double claims_ms = 0;
  for (int claim = 0; claim < nodes; ++claim) {
    double ms = ClaimSyncFloorMs(directory);
    floor_ok = floor_ok && ms >= 0;
    claims_ms += ms;
  }

  // Each rewrite of the player file renames the new one over it: counted, one save of many turns
  // being the point of the waiting turns.
  const int rewrites = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (rewrites >= 0) inotify_add_watch(rewrites, directory.c_str(), IN_MOVED_TO);
  std::vector<NodeTurn> turns(static_cast<std::size_t>(nodes));
  std::latch at_menu(nodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= nodes; ++node) {
    std::string config = PrepareNode(directory, node);
    threads.emplace_back([&, node, config] {
      DoorProcess door;
      bool ok = door.Start(directory, DoorProcess::Line::kSocketPair, {}, config) && ToMainMenu(door);
      at_menu.arrive_and_wait();  // every node at its menu, then all press P at once
      if (ok) PlayTurn(door, turns[static_cast<std::size_t>(node - 1)]);
      door.Stop();
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<double> turn_ms, wait_ms;
  for (const NodeTurn& turn : turns) {
    if (!turn.ok) continue;
    turn_ms.push_back(turn.turn_ms);
    wait_ms.push_back(turn.p_to_question_ms);
  }
  std::string n = std::to_string(nodes);
  std::string key = "nodes." + n;
  std::string of = ", " + n + " nodes, 100,000 players";
  const int saves = CountRewrites(rewrites, "user.dat");
  // From 300 nodes on the turns' 99th percentile is held to the save floors themselves.
  const double p99_goal = nodes >= 300 ? 1.0 : 1.5;
  if (!floor_ok) {
    bench::ReportMissing(key + ".save_floor_ms", n + " back-to-back save floors", "the copy failed");
  } else if (turn_ms.size() != turns.size()) {
    bench::Report(key + ".save_floor_ms", n + " back-to-back save floors (direct save loop), 100,000 players",
                  floor_ms, "ms");
    bench::ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + of,
                         std::to_string(turns.size() - turn_ms.size()) + " nodes did not finish the turn");
  } else {
    const double p99_ms = bench::Percentile(turn_ms, 0.99);
    bench::Report(key + ".save_floor_ms", n + " back-to-back save floors (direct save loop), 100,000 players",
                  floor_ms, "ms");
    bench::Report(key + ".turn_median_ms", "turn (P to main menu) median" + of, bench::Median(turn_ms), "ms",
                  bench::AtMost(1.5 * floor_ms, "(1.5x floors)"));
    bench::Report(key + ".turn_p99_ms", "turn (P to main menu) 99th percentile" + of, p99_ms, "ms",
                  bench::AtMost(p99_goal * floor_ms, p99_goal == 1.0 ? "(1.0x floors)" : "(1.5x floors)"));
    bench::Report(key + ".turn_p99_to_save_floors", "turn 99th percentile / save floors" + of, p99_ms / floor_ms,
                  "x");
    bench::Report(key + ".longest_p_to_question_ms", "longest P to 1st question (lock wait from outside)" + of,
                  *std::max_element(wait_ms.begin(), wait_ms.end()), "ms");
    // What the design cannot go below: every claim's sync, one after another under the lock, and
    // the rewrites of the player file the turns took.
    if (saves >= 0) {
      const double design_ms = claims_ms + saves * floor_ms / nodes;
      bench::Report(key + ".claim_sync_floor_ms", n + " claims' journal syncs (direct loop)" + of, claims_ms, "ms");
      bench::Report(key + ".design_floor_ms", "design floor: the claims' syncs and the rewrites made" + of,
                    design_ms, "ms");
      bench::Report(key + ".turn_p99_to_design_floor", "turn 99th percentile / design floor" + of,
                    p99_ms / design_ms, "x");
    }
  }
  if (saves >= 0) {
    bench::Report(key + ".player_file_rewrites", "player file rewrites for the turns" + of, saves, "rewrites");
  } else {
    bench::ReportMissing(key + ".player_file_rewrites", "player file rewrites for the turns" + of, "inotify failed");
  }
  int stored = StoredCallers(directory);
  bench::Report(key + ".turns_lost", "finished turns not stored (-1: user.dat damaged)" + of,
                stored < 0 ? -1 : static_cast<double>(static_cast<int>(turn_ms.size()) - stored), "turns",
                bench::AtMost(0));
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
  std::string config = PrepareNode(directory, node);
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

// Lets this program open the descriptors of a thousand doors (their lines, pipes and threads).
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  // `nodes_bench 300 1000`: only those node counts.
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) MeasureNodes(std::atoi(argv[i]));
    return 0;
  }
  for (int nodes : kNodeCounts) MeasureNodes(nodes);
  LockSectionsAndSyncs();
  return 0;
}
