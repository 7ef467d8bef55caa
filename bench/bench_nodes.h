// Many callers of one board at once, each playing one turn: what a caller does (from the main
// menu, P and a turn of three right answers), whether each finished turn reached the player file,
// the back-to-back save floors the turns are set against, the limits a bench raises to hold that
// many callers, and the figures every such run reports. Shared by the benchmarks that start the
// doors directly (nodes_bench) and through the game server (server_nodes_bench).
#pragma once

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"

namespace bench {

struct NodeTurn {
  std::string caller;  // as the player file holds it
  bool at_menu = false;
  bool ok = false;
  const char* stopped = "";  // what the caller waited for in vain
  double p_to_question_ms = 0;
  double turn_ms = 0;
};

// Brings the door to the main menu; false when it does not get there.
inline bool ToMainMenu(DoorProcess& door) {
  if (!door.WaitFor("continue >", 90)) return false;
  door.Type(" ");
  return door.WaitFor(kMenuEnd, 60);
}

// From the main menu, P and a turn of three right answers back to the main menu (the questions
// of WriteGameDirectory).
inline void PlayTurn(DoorProcess& door, NodeTurn& turn) {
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
  ok = ok && door.WaitFor(kMenuEnd, 120, mark);
  if (ok) turn.stopped = "";
  if (!ok && door.received().find("files are busy", turn_start) != std::string::npos)
    turn.stopped = "saw the files busy past the lock's wait limit";
  turn.turn_ms = (Now() - start) * 1000.0;
  turn.ok = ok;
}

// How many finished turns have no record of their caller in the player file; -1 when the file
// is damaged (not whole records).
inline int TurnsNotStored(const std::string& directory, const std::vector<NodeTurn>& turns) {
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

// An inotify descriptor that sees every rename into `directory` (each rewrite of the player
// file renames the new one over it); -1 when none can be made.
inline int WatchRewrites(const std::string& directory) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0) inotify_add_watch(watch, directory.c_str(), IN_MOVED_TO);
  return watch;
}

// The renames onto `name` an inotify descriptor (watching IN_MOVED_TO) has seen, and closes it;
// -1 when it is not one.
inline int CountRewrites(int watch, const std::string& name) {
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

// What a process costs the machine, in kB of proportional set size (PSS, from
// /proc/PID/smaps_rollup); -1 when it cannot be read.
inline long PssKb(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return -1;
}

inline long ProcFileNumber(const char* path) {
  std::ifstream file(path);
  long value = -1;
  file >> value;
  return value;
}

// ": 12 saw no first question, 3 ..." for the turns that did not finish.
inline std::string StopsText(const std::map<std::string, int>& stops) {
  std::string text;
  for (const auto& [what, count] : stops)
    text += (text.empty() ? ": " : ", ") + std::to_string(count) + " " + what;
  return text;
}

// Raises the soft limit `resource` to its hard limit when `needed` is more; an empty text when
// the limit then holds `needed`, else why not.
inline std::string Raise(int resource, const char* name, rlim_t needed) {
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

// What one caller takes of the bench and the machine.
struct CallerCost {
  int descriptors = 0;  // in the bench
  int tasks = 0;        // processes and threads, the bench's included
  int ptys = 0;
  long kb = -1;  // memory (PSS) measured in a smaller run; -1: not known
};

// Makes room for `callers` at once, each costing `each`, raising the bench's own limits (which
// the processes it starts inherit). An empty text when the machine holds them, else why not.
inline std::string MakeRoom(int callers, const CallerCost& each) {
  const rlim_t descriptors = static_cast<rlim_t>(each.descriptors) * callers + 64;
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
  const long needed_tasks = static_cast<long>(each.tasks) * callers + 64;
  why = Raise(RLIMIT_NPROC, "RLIMIT_NPROC", static_cast<rlim_t>(needed_tasks + tasks));
  if (!why.empty()) return why;
  const long pid_max = ProcFileNumber("/proc/sys/kernel/pid_max");
  if (pid_max > 0 && pid_max - tasks < needed_tasks)
    return "pid_max " + std::to_string(pid_max) + " with " + std::to_string(tasks) +
           " tasks running";
  if (each.ptys > 0) {
    const long ptys =
        ProcFileNumber("/proc/sys/kernel/pty/max") - ProcFileNumber("/proc/sys/kernel/pty/nr");
    if (ptys < static_cast<long>(each.ptys) * callers + 16)
      return std::to_string(ptys) + " pseudo-terminals free";
  }
  long available_kb = -1;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.rfind("MemAvailable:", 0) == 0) available_kb = std::atol(line.c_str() + 13);
  }
  // Half the memory free is left to the machine's other work.
  if (each.kb > 0 && available_kb > 0 && 2 * each.kb * callers > available_kb)
    return std::to_string(callers) + " callers of " + std::to_string(each.kb) + " kB and " +
           std::to_string(available_kb) + " kB available";
  return "";
}

// `saves` crash-safe saves of `directory`'s player file back to back (SaveFloorMs), in
// milliseconds; -1 when a copy failed.
inline double SaveFloorsMs(const std::string& directory, int saves, std::vector<char>& buffer) {
  double total = 0;
  for (int save = 0; save < saves; ++save) {
    const double ms = SaveFloorMs(directory, buffer);
    if (ms < 0) return -1;
    total += ms;
  }
  return total;
}

// One claim's sync as a direct loop makes it: the turn's slot and the journal's entry written in
// place into a small file and brought to the disk, as a claim of a turn's questions does.
inline double ClaimSyncFloorMs(const std::string& directory) {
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

// `claims` claims' syncs one after another, in ms; -1 when one failed.
inline double ClaimSyncFloorsMs(const std::string& directory, int claims) {
  double total = 0;
  for (int claim = 0; claim < claims; ++claim) {
    const double ms = ClaimSyncFloorMs(directory);
    if (ms < 0) return -1;
    total += ms;
  }
  return total;
}

// One run of many callers' turns, for ReportTurns.
struct TurnsRun {
  std::string key;     // "nodes.300"
  std::string of;      // ", 300 nodes, 100,000 players"
  int nodes = 0;
  int rounds = 0;
  double goal_floors = 1.0;    // the turn's goal, in save floors
  const char* goal_note = "";  // "(1.0x floors)"
  std::vector<NodeTurn> turns;
  std::vector<double> floors;  // one a round; a negative one when its copy failed
  std::vector<double> claim_floors;  // the claims' syncs, one a round (none: not reported)
  int rewrites_watch = -1;     // WatchRewrites of the game directory
  std::string directory;
};

// A run of `nodes` callers in `rounds` rounds in the game directory `directory`, its rewrites
// of the player file watched from now on; `goal_floors` is the turn's goal in save floors.
inline TurnsRun StartTurnsRun(const std::string& key, const std::string& of, int nodes, int rounds,
                              double goal_floors, const char* goal_note, const std::string& directory) {
  TurnsRun run;
  run.key = key;
  run.of = of;
  run.nodes = nodes;
  run.rounds = rounds;
  run.goal_floors = goal_floors;
  run.goal_note = goal_note;
  run.turns.resize(static_cast<std::size_t>(nodes) * static_cast<std::size_t>(rounds));
  run.rewrites_watch = WatchRewrites(directory);
  run.directory = directory;
  return run;
}

// The figures of `run`: the floors, the turns' median and 99th percentile against them (or why
// they are not measured), the longest wait for the first question, the player file's rewrites and
// the finished turns that are not stored.
inline void ReportTurns(const TurnsRun& run) {
  const std::string& key = run.key;
  const std::string n = std::to_string(run.nodes);
  std::vector<double> turn_ms, wait_ms;
  int not_at_menu = 0;
  std::map<std::string, int> stops;  // why turns did not finish
  for (const NodeTurn& turn : run.turns) {
    not_at_menu += turn.at_menu ? 0 : 1;
    if (turn.at_menu && !turn.ok) ++stops[turn.stopped];
    if (!turn.ok) continue;
    turn_ms.push_back(turn.turn_ms);
    wait_ms.push_back(turn.p_to_question_ms);
  }
  const bool floor_ok = !run.floors.empty() &&
                        *std::min_element(run.floors.begin(), run.floors.end()) >= 0;
  const double floor_ms = floor_ok ? Median(run.floors) : 0;
  const std::string turns_of = " (" + std::to_string(run.rounds) + " rounds)" + run.of;
  if (!floor_ok) {
    ReportMissing(key + ".save_floor_ms", n + " back-to-back save floors", "the copy failed");
  } else {
    Report(key + ".save_floor_ms",
           n + " back-to-back save floors (median of " + std::to_string(run.rounds) +
               ", one before each round)" + run.of,
           floor_ms, "ms");
    Report(key + ".save_floor_range_ms", "  the floors' range (highest less lowest)",
           *std::max_element(run.floors.begin(), run.floors.end()) -
               *std::min_element(run.floors.begin(), run.floors.end()),
           "ms");
  }
  const int saves = CountRewrites(run.rewrites_watch, "user.dat");
  const Goal goal = AtMost(run.goal_floors * floor_ms, run.goal_note);
  if (turn_ms.size() != run.turns.size()) {
    ReportMissing(key + ".turn_p99_ms", "turn 99th percentile" + run.of,
                  std::to_string(not_at_menu) + " callers did not reach the main menu, " +
                      std::to_string(run.turns.size() - turn_ms.size() -
                                     static_cast<std::size_t>(not_at_menu)) +
                      " turns did not finish (of " + std::to_string(run.turns.size()) + ")" +
                      StopsText(stops));
    if (!turn_ms.empty()) {
      Report(key + ".finished_turn_p99_ms",
             "  99th percentile of the " + std::to_string(turn_ms.size()) + " finished turns",
             Percentile(turn_ms, 0.99), "ms");
    }
  } else if (floor_ok) {
    Report(key + ".turn_median_ms", "turn (P to main menu) median" + turns_of, Median(turn_ms), "ms",
           goal);
    Report(key + ".turn_p99_ms", "turn (P to main menu) 99th percentile" + turns_of,
           Percentile(turn_ms, 0.99), "ms", goal);
    Report(key + ".turn_p99_floors", "  the 99th percentile in save floors",
           Percentile(turn_ms, 0.99) / floor_ms, "floors", AtMost(run.goal_floors));
    Report(key + ".longest_p_to_question_ms",
           "longest P to 1st question (lock wait from outside)" + run.of,
           *std::max_element(wait_ms.begin(), wait_ms.end()), "ms");
    // What the design cannot go below: every claim's sync, one after another under the lock, and
    // the rewrites of the player file a round's turns took.
    const bool claims_ok = !run.claim_floors.empty() &&
                           *std::min_element(run.claim_floors.begin(), run.claim_floors.end()) >= 0;
    if (claims_ok && saves >= 0) {
      const double claims_ms = Median(run.claim_floors);
      const double design_ms = claims_ms + static_cast<double>(saves) / run.rounds * floor_ms / run.nodes;
      const double p99_ms = Percentile(turn_ms, 0.99);
      Report(key + ".claim_sync_floor_ms", n + " claims' journal syncs (direct loop, median of rounds)",
             claims_ms, "ms");
      Report(key + ".design_floor_ms", "design floor: the claims' syncs and a round's rewrites" + run.of,
             design_ms, "ms");
      Report(key + ".turn_p99_to_design_floor", "  the 99th percentile / the design floor", p99_ms / design_ms, "x");
    }
  }
  if (saves >= 0) {
    Report(key + ".player_file_rewrites", "player file rewrites a round of turns" + run.of,
           static_cast<double>(saves) / run.rounds, "rewrites");
  } else {
    ReportMissing(key + ".player_file_rewrites", "player file rewrites a round of turns" + run.of,
                  "inotify failed");
  }
  const int lost = TurnsNotStored(run.directory, run.turns);
  if (lost < 0) {
    ReportMissing(key + ".turns_lost", "finished turns not stored" + run.of, "user.dat is damaged");
  } else {
    Report(key + ".turns_lost", "finished turns not stored" + run.of, lost, "turns", AtMost(0));
  }
}

}  // namespace bench
