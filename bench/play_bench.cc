// A day's turn played by a remote caller over an inherited socket, at several sizes of the
// player file: the time from the last answer's Enter to the main menu being drawn again
// (judging, scoring, the save and the bulletins included), each beside the least a crash-safe
// save of that file costs on this machine, measured in the same run; the peak resident memory
// of the session; and the heap allocations a whole session makes after its start-up.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"

namespace {

using bench::DoorProcess;
using bench::Now;

struct Size {
  int players;
  int runs;  // the largest file takes fewer, to keep the whole run short
};
constexpr Size kSizes[] = {{1000, 7}, {10000, 7}, {100000, 5}, {1000000, 3}};

struct Turn {
  double enter_to_menu_ms = 0;
  long peak_kb = 0;
};

// Logs on as a new caller and plays one turn with three right answers; false when the door
// does not get through it.
// `at_logon` is called once the logon screen is shown; `exit_normally` leaves by the menu's E.
bool PlayOneTurn(const std::string& directory, const std::string& caller, Turn& turn,
                 const std::vector<std::string>& env = {}, const std::function<void()>& at_logon = nullptr,
                 bool exit_normally = false) {
  bench::WriteDoorSys(directory, caller);
  DoorProcess door;
  if (!door.Start(directory, DoorProcess::Line::kSocketPair, env)) return false;
  bool ok = door.WaitFor("continue >", 60);
  if (ok && at_logon) at_logon();
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor(bench::kMenuEnd, 15);
  std::size_t mark = door.received().size();
  if (ok) door.Type("P");
  ok = ok && door.WaitFor("a) Berlin  b) Paris", 15, mark);
  if (ok) door.Type("b\r");
  ok = ok && door.WaitFor("Hit a key!", 15, mark);
  mark = door.received().size();
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor("T or F", 15, mark);
  if (ok) door.Type("t\r");
  ok = ok && door.WaitFor("Hit a key!", 15, mark);
  mark = door.received().size();
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor("***********", 15, mark);
  mark = door.received().size();
  if (ok) door.Type("shakespeare");
  ok = ok && door.WaitFor("shakespeare", 15, mark);
  mark = door.received().size();
  double enter = Now();
  // Enter, the key after "CORRECT ANSWER!", and N at the offer to enter a question.
  if (ok) door.Type("\r n");
  ok = ok && door.WaitFor(bench::kMenuEnd, 60, mark);
  turn.enter_to_menu_ms = (Now() - enter) * 1000.0;
  // The door's own high-water mark (wait4's figure would include the bench's pages from before
  // the exec).
  turn.peak_kb = ok ? static_cast<long>(bench::StatusField(door.pid(), "VmHWM")) : -1;
  if (ok && exit_normally) {
    mark = door.received().size();
    door.Type("e");
    ok = door.WaitFor("I hope we see you tomorrow!", 15, mark);
    if (ok) door.Type(" ");
    ok = ok && door.WaitForExit(15) == 0;
  }
  door.Stop();
  return ok && turn.peak_kb > 0;
}

void MeasureSize(const Size& size) {
  std::string directory = bench::MakeDirectory("quizlord-play-bench");
  bench::WriteGameDirectory(directory, size.players);
  std::vector<char> buffer;
  bench::SaveFloorMs(directory, buffer);  // a previous copy for the rename to replace
  std::vector<double> door_ms, floor_ms;
  long peak_kb = 0;
  for (int run = 1; run <= size.runs; ++run) {
    double floor = bench::SaveFloorMs(directory, buffer);
    if (floor >= 0) floor_ms.push_back(floor);
    Turn turn;
    if (!PlayOneTurn(directory, "Bench Caller " + std::to_string(run), turn)) break;
    door_ms.push_back(turn.enter_to_menu_ms);
    peak_kb = std::max(peak_kb, turn.peak_kb);
  }
  std::string players = std::to_string(size.players);
  std::string key = "turn." + players;
  std::string label = "Enter to main menu (save, bulletins), " + players + " players";
  if (floor_ms.empty()) {
    bench::ReportMissing(key + ".floor_ms", "crash-safe save floor, " + players + " players", "the copy failed");
  } else {
    bench::Report(key + ".floor_ms", "crash-safe save floor (read, write, fsync, rename, fsync dir), " + players,
                  bench::Median(floor_ms), "ms");
  }
  if (door_ms.size() < static_cast<std::size_t>(size.runs)) {
    bench::ReportMissing(key + ".enter_to_menu_ms", label, "a turn did not reach the main menu");
  } else if (!floor_ms.empty()) {
    bench::Report(key + ".enter_to_menu_ms", label + ", median of " + std::to_string(door_ms.size()),
                  bench::Median(door_ms), "ms", bench::AtMost(2 * bench::Median(floor_ms), "(2x floor)"));
    bench::Report("memory." + players + ".peak_rss_kb", "peak resident memory of a session, " + players + " players",
                  static_cast<double>(peak_kb), "kB", bench::Below(4096));
  }
  bench::RemoveDirectory(directory);
}

// A whole session (logon, a turn, the main menu, the exit) with a preloaded allocation counter;
// what it counts after the logon screen is what the door allocated after its start-up.
void AllocationsAfterStartUp() {
  const char* kKey = "memory.allocations_after_startup";
  const char* kLabel = "heap allocations after start-up, whole remote session";
#ifdef QUIZLORD_ALLOC_PROBE
  std::string directory = bench::MakeDirectory("quizlord-alloc-bench");
  bench::WriteGameDirectory(directory, 1000);
  std::string counter = directory + "/allocations";
  bench::WriteFile(counter, std::string(8, '\0'));
  auto count = [&counter] {
    std::uint64_t value = 0;
    std::ifstream(counter, std::ios::binary).read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
  };
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + QUIZLORD_ALLOC_PROBE, "QUIZLORD_ALLOC_COUNT=" + counter};
  std::uint64_t at_logon = 0;
  Turn turn;
  bool ok = PlayOneTurn(directory, "Probe Caller", turn, env, [&] { at_logon = count(); }, true);
  ok = ok && at_logon > 0;
  std::uint64_t total = count();
  if (!ok) {
    bench::ReportMissing(kKey, kLabel, at_logon == 0 ? "the probe saw nothing" : "the session did not end normally");
  } else {
    bench::Report(kKey, kLabel, static_cast<double>(total - at_logon), "allocs", bench::AtMost(0));
  }
  bench::RemoveDirectory(directory);
#else
  bench::ReportMissing(kKey, kLabel, "the allocation probe is not built (a sanitizer build?)");
#endif
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  for (const Size& size : kSizes) MeasureSize(size);
  AllocationsAfterStartUp();
  return 0;
}
