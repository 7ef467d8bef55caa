// A day's turn played by a remote caller over an inherited socket, at several sizes of the
// player file: the time from the last answer's Enter to the main menu being drawn again
// (judging, scoring, the save and the bulletins included), each beside the least a crash-safe
// save of that file costs on this machine, measured in the same run; the peak resident memory
// of the session; a later turn on a league board beside a plain one; and the heap allocations a
// whole session makes after its start-up.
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
#include "tests/support/league_secret.h"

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
// `wrapper` is a command the door runs under (strace and its options).
bool PlayOneTurn(const std::string& directory, const std::string& caller, Turn& turn,
                 const std::vector<std::string>& env = {}, const std::function<void()>& at_logon = nullptr,
                 bool exit_normally = false, const std::vector<std::string>& wrapper = {}) {
  bench::WriteDoorSys(directory, caller);
  DoorProcess door;
  door.RunUnder(wrapper);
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

// A day's turn on a board of a league (its save counted into board.dat, a packet written into
// the spool and listed in the hub's flow file) beside a plain turn, on two game directories of
// 10,000 players played alternately, each after a first session (the board's join) not measured:
// the time from Enter to the main menu, and the system calls and fsyncs of a whole session of
// each (strace -c -f).
void LeagueTurnBesidePlain() {
  constexpr int kPlayers = 10000;
  constexpr int kRuns = 7;
  const std::string plain = bench::MakeDirectory("quizlord-plain-bench");
  const std::string league = bench::MakeDirectory("quizlord-league-bench");
  bench::WriteGameDirectory(plain, kPlayers);
  bench::WriteGameDirectory(league, kPlayers);
  for (const char* folder : {"/out", "/spool", "/in"}) mkdir((league + folder).c_str(), 0755);
  testing_support::WriteLeagueConfig(league + "/league.cfg",
                                     "league QZL\nname Bench Board\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                     "outbound " + league + "/out\nspool " + league + "/spool\ninbound " + league +
                                         "/in\nsecret " + testing_support::SecretText("B1") + "\n");
  const std::string directories[] = {plain, league};
  std::vector<double> ms[2];
  bool ok = true;
  for (int run = 0; run <= kRuns && ok; ++run) {
    for (int which = 0; which < 2 && ok; ++which) {
      Turn turn;
      ok = PlayOneTurn(directories[which], "League Caller " + std::to_string(run), turn);
      if (run > 0) ms[which].push_back(turn.enter_to_menu_ms);
    }
  }
  long calls[2] = {-1, -1}, syncs[2] = {-1, -1};
  const bool traced = std::system("strace -V >/dev/null 2>&1") == 0;
  for (int which = 0; which < 2 && ok && traced; ++which) {
    const std::string summary = directories[which] + "/session.strace";
    Turn turn;
    if (!PlayOneTurn(directories[which], "Traced Caller", turn, {}, nullptr, true, {"strace", "-f", "-c", "-o", summary})) {
      break;
    }
    calls[which] = bench::StraceTotal(summary.c_str());
    syncs[which] = bench::StraceCalls(summary.c_str(), "fsync") + bench::StraceCalls(summary.c_str(), "fdatasync");
  }
  const std::string of = ", " + std::to_string(kPlayers) + " players";
  if (!ok) {
    bench::ReportMissing("league.turn_ratio", "league turn / plain turn" + of, "a turn did not reach the main menu");
  } else {
    const double plain_ms = bench::Median(ms[0]), league_ms = bench::Median(ms[1]);
    bench::Report("league.plain_turn_ms", "Enter to main menu, plain turn" + of + ", median of " + std::to_string(kRuns),
                  plain_ms, "ms");
    bench::Report("league.turn_ms", "Enter to main menu, later turn on a league board (flow file)" + of +
                                        ", median of " + std::to_string(kRuns),
                  league_ms, "ms");
    bench::Report("league.turn_ratio", "league turn / plain turn" + of, league_ms / plain_ms, "x", bench::AtMost(1.3));
  }
  if (calls[0] < 0 || calls[1] < 0 || syncs[0] < 0 || syncs[1] < 0) {
    bench::ReportMissing("league.turn_extra_fsyncs", "fsyncs a league session adds to a plain one" + of,
                         traced ? "a traced session failed" : "strace is not installed");
  } else {
    bench::Report("league.plain_session_syscalls", "system calls of a plain session (strace -c -f)" + of,
                  static_cast<double>(calls[0]), "calls");
    bench::Report("league.session_syscalls", "system calls of a league session (strace -c -f)" + of,
                  static_cast<double>(calls[1]), "calls");
    bench::Report("league.plain_session_fsyncs", "fsyncs of a plain session" + of, static_cast<double>(syncs[0]),
                  "fsyncs");
    bench::Report("league.session_fsyncs", "fsyncs of a league session" + of, static_cast<double>(syncs[1]), "fsyncs");
    bench::Report("league.turn_extra_fsyncs", "fsyncs a league session adds to a plain one" + of,
                  static_cast<double>(syncs[1] - syncs[0]), "fsyncs", bench::AtMost(2));
  }
  bench::RemoveDirectory(plain);
  bench::RemoveDirectory(league);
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

// "play_bench league" measures the league's turn alone.
int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::string(argv[1]) == "league") {
    LeagueTurnBesidePlain();
    return 0;
  }
  for (const Size& size : kSizes) MeasureSize(size);
  LeagueTurnBesidePlain();
  AllocationsAfterStartUp();
  return 0;
}
