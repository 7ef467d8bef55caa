// What a turn writes, for comparing two builds of the door byte for byte: a remote caller's whole
// session on a board of a league (logon, a turn of three right answers, the offer declined, the
// exit), and afterwards copies of user.dat and board.dat and every byte the caller received.
//   turn_trace prepare DIR    a game directory of 1000 players on a league board, and its first
//                             session (the board's join), so that what the first session draws
//                             at random is the same for every build played from it
//   turn_trace play DIR OUT   the session of "Trace Caller"; OUT gets caller.bytes and copies of
//                             user.dat and the league's board.dat and state.dat
// The door played is $QUIZLORD_TRACE_DOOR. tests/trace/compare runs both for two builds.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
const char* TraceDoor() {
  const char* door = getenv("QUIZLORD_TRACE_DOOR");
  return door ? door : "quizlord";
}
}  // namespace

#define QUIZLORD_BINARY TraceDoor()
#include "bench/bench_door.h"
#include "tests/support/league_secret.h"

namespace {

bool Step(bench::DoorProcess& door, const char* keys, const std::string& awaited, int seconds = 15) {
  std::size_t mark = door.received().size();
  door.Type(keys);
  if (door.WaitFor(awaited, seconds, mark)) return true;
  std::fprintf(stderr, "turn_trace: \"%s\" did not come after the keys \"%s\"\n", awaited.c_str(), keys);
  return false;
}

// A whole session of `caller`; its received bytes in `received`.
bool PlaySession(const std::string& directory, const std::string& caller, std::string& received) {
  bench::WriteDoorSys(directory, caller);
  bench::DoorProcess door;
  if (!door.Start(directory, bench::DoorProcess::Line::kSocketPair)) return false;
  bool ok = door.WaitFor("continue >", 60) && Step(door, " ", bench::kMenuEnd) &&
            Step(door, "P", "a) Berlin  b) Paris") && Step(door, "b\r", "Hit a key!") && Step(door, " ", "T or F") &&
            Step(door, "t\r", "Hit a key!") && Step(door, " ", "***********") &&
            Step(door, "shakespeare", "shakespeare") && Step(door, "\r n", bench::kMenuEnd, 60) &&
            Step(door, "e", "I hope we see you tomorrow!");
  if (ok) door.Type(" ");
  ok = ok && door.WaitForExit(15) == 0;
  received = door.received();
  door.Stop();
  return ok;
}

int Prepare(const std::string& directory) {
  std::filesystem::create_directories(directory);
  bench::WriteGameDirectory(directory, 1000);
  for (const char* folder : {"/out", "/spool", "/in"}) mkdir((directory + folder).c_str(), 0755);
  testing_support::WriteLeagueConfig(directory + "/league.cfg",
                                     "league QZL\nname Trace Board\nboard B1\naddress 21:1/101\nhub 21:1/100\n"
                                     "outbound " + directory + "/out\nspool " + directory + "/spool\ninbound " +
                                         directory + "/in\nsecret " + testing_support::SecretText("B1") + "\n");
  std::string received;
  return PlaySession(directory, "First Caller", received) ? 0 : 1;
}

int Play(const std::string& directory, const std::string& out) {
  namespace fs = std::filesystem;
  std::string received;
  if (!PlaySession(directory, "Trace Caller", received)) return 1;
  fs::create_directories(out);
  bench::WriteFile(out + "/caller.bytes", received);
  std::error_code ignored;
  for (const char* name : {"user.dat", "board.dat", "state.dat"}) {
    const std::string from = directory + (name[0] == 'u' ? "/" : "/league/") + name;
    fs::copy_file(from, out + "/" + name, fs::copy_options::overwrite_existing, ignored);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "prepare" && argc == 3) return Prepare(argv[2]);
  if (mode == "play" && argc == 4) return Play(argv[2], argv[3]);
  std::fprintf(stderr, "usage: turn_trace prepare DIR | turn_trace play DIR OUT\n");
  return 2;
}
