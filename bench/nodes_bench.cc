// Many nodes of one board at once against 100,000 players: every node a real door on its own
// socket pair, all at the main menu, all pressing P at the same moment and playing one turn, in
// a few rounds of new callers. Figures: the turn (P to the main menu after it) median and 99th
// percentile beside as many back-to-back crash-safe saves of the same file, timed by a direct
// save loop before each round's turns (so that floors and turns meet the same machine, its load
// and its player file); what a door at its menu takes (PSS); the longest time
// from P to the first question, as the outside view of the longest lock wait; beside the turns
// the design's own floor too (every claim's journal sync, as a direct loop makes them, and the
// rewrites the turns took, at the direct loop's time each); how many rewrites
// of the player file the turns took (a save takes the turns of the nodes waiting behind it);
// and, from traces of two more sessions (a new game directory's first, then a later one), their
// lock sections and syncs.
#include <fcntl.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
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
using bench::PlayTurn;
using bench::ToMainMenu;

constexpr int kPlayers = 100000;
constexpr int kNodeCounts[] = {16, 100, 300, 1000};
constexpr int kRounds = 3;

// Node `node` of `directory`: its configuration file and the DOOR.SYS in its own directory,
// for the caller "Node Caller `caller`".
std::string PrepareNode(const std::string& directory, int node, const std::string& caller) {
  std::string n = std::to_string(node);
  std::filesystem::create_directory(directory + "/NODE" + n);
  bench::WriteFile(directory + "/NODE" + n + ".CFG", "GAP\r\nNODE" + n + "\\\r\nBench BBS\r\nSam Sysop\r\n0\r\n");
  bench::WriteDoorSys(directory + "/NODE" + n, "Node Caller " + caller);
  return "NODE" + n + ".CFG";
}

// Makes room for `nodes` doors at once (each with its pseudo-terminal, its socket, its process
// and the bench's thread for it); `door_kb` is what one door took in a smaller run (-1: not
// known). An empty text when the machine holds them, else why not.
std::string MakeRoom(int nodes, long door_kb) {
  return bench::MakeRoom(nodes, {.descriptors = 2, .tasks = 2, .ptys = 1, .kb = door_kb});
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
    if (pids[i] > 0) door_kb = std::max(door_kb, bench::PssKb(pids[i]));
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
  if (std::string why = MakeRoom(nodes, door_kb); !why.empty()) {
    bench::ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + of,
                         "skipped, the machine cannot hold them: " + why);
    return;
  }
  std::string directory = bench::MakeDirectory("quizlord-nodes-bench");
  bench::WriteGameDirectory(directory, kPlayers);
  std::vector<char> buffer;
  bench::SaveFloorMs(directory, buffer);  // a previous copy for the rename to replace
  bench::ClaimSyncFloorMs(directory);     // the file made, as every claim but a directory's first finds it

  const bool strict = nodes >= 300;  // from 300 nodes on the turns are held to the floors themselves
  bench::TurnsRun run = bench::StartTurnsRun(key, of, nodes, kRounds, strict ? 1.0 : 1.5,
                                             strict ? "(1.0x floors)" : "(1.5x floors)", directory);
  long this_door_kb = -1;
  for (int round = 0; round < kRounds; ++round) {
    PlayRound(
        directory, nodes, round, run.turns,
        [&] {
          run.floors.push_back(bench::SaveFloorsMs(directory, nodes, buffer));
          run.claim_floors.push_back(bench::ClaimSyncFloorsMs(directory, nodes));
        },
        this_door_kb);
  }
  door_kb = std::max(door_kb, this_door_kb);
  if (this_door_kb > 0)
    bench::Report(key + ".door_pss_kb", "memory of a door at its main menu (PSS)" + of,
                  this_door_kb, "kB");
  bench::ReportTurns(run);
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
