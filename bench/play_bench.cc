// Figures of a day's turn played by a remote caller over an inherited socket: the time from the
// last answer's Enter to the main menu being drawn again (judging, scoring, the save and the
// bulletins included) at 1,000 to 1,000,000 players, each beside the least a crash-safe save of
// that file costs on the same disk in the same run (read it, write a new file in large blocks,
// one fsync, rename it into place, one fsync of the directory), and the bytes sent to the caller
// for the whole turn.
//
// Arguments (optional): the player counts to measure, e.g. "play_bench 100000". The environment
// variable QUIZLORD_BENCH_RUNS sets the turns per count (default 7), QUIZLORD_BENCH_BINARY the
// door to measure (default the one built beside this program), so that two builds can be compared.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/door_sys_text.h"

namespace {

using bench::Now;

constexpr int kDefaultPlayerCounts[] = {1000, 10000, 100000, 1000000};
constexpr int kDefaultRuns = 7;
// The main menu's last bytes: its version number, then the colour 0 on 0.
const std::string kMenuEnd = "2.00\x1b[0;30;40m";

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutField(std::string& record, std::size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

void PutLittleEndian(std::string& record, std::size_t offset, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Question(const std::string& question, const std::string& clues, const std::string& answer) {
  std::string record(234, '\0');
  PutField(record, 0, "Bench");
  PutField(record, 21, question);
  PutField(record, 92, clues);
  PutField(record, 163, answer);
  return record;
}

std::string Player(const std::string& name, std::int32_t score) {
  std::string record(40, '\0');
  PutField(record, 0, name);
  PutLittleEndian(record, 26, 1, 2);
  PutLittleEndian(record, 28, 1, 2);
  PutLittleEndian(record, 30, 2026, 2);
  PutLittleEndian(record, 32, score, 4);
  PutLittleEndian(record, 36, 1, 2);
  return record;
}

void WriteGameDirectory(const std::string& directory, int players_in_file) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  WriteFile(directory + "/DOOR.CFG", "GAP\r\n.\\\r\nBench BBS\r\nSam Sysop\r\n0\r\n");
  WriteFile(directory + "/options.cfg", "0\r\nY\r\n\r\ntopten.ans\r\ntopten.asc\r\ntopten.bbs\r\n\r\n2\r\n");
  // Checked today already, so the start-up check of the game's end does nothing.
  WriteFile(directory + "/history.dat", "NOBODY\r\n0\r\nNOBODY\r\n0\r\n" + std::to_string(local.tm_mon + 1) +
                                            "\r\n" + std::to_string(local.tm_mday) + "\r\n");
  WriteFile(directory + "/mques.dat", Question("Capital of France?", "a) Berlin  b) Paris", "b"));
  WriteFile(directory + "/tques.dat", Question("Water is wet.", "T or F", "T"));
  WriteFile(directory + "/fques.dat", Question("Who wrote Hamlet?", "***********", "Shakespeare"));
  std::string players;
  players.reserve(static_cast<std::size_t>(players_in_file) * 40);
  for (int i = 0; i < players_in_file; ++i) {
    char name[26];
    std::snprintf(name, sizeof name, "PLAYER %07d", i);
    players += Player(name, (players_in_file - i) * 10);
  }
  WriteFile(directory + "/user.dat", players);
}

// One door process: the caller's line is a socket, the sysop's view a pseudo-terminal.
struct Door {
  int line = -1;
  int terminal = -1;
  pid_t pid = -1;
  std::string received;  // every byte sent to the caller

  bool Start(const std::string& directory, const std::string& binary) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
    winsize size{25, 80, 0, 0};
    pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      dup2(pair[1], 3);
      setenv("QUIZLORD_COM1", "fd:3", 1);
      setenv("TERM", "xterm", 1);
      execl(binary.c_str(), binary.c_str(), "DOOR.CFG", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pair[1]);
    line = pair[0];
    fcntl(line, F_SETFL, fcntl(line, F_GETFL) | O_NONBLOCK);
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Reads the line (and drains the sysop's terminal) until `text` arrives after `from`.
  bool WaitFor(const std::string& text, double timeout, std::size_t from) {
    double until = Now() + timeout;
    while (received.find(text, from) == std::string::npos) {
      double left = until - Now();
      if (left <= 0) return false;
      pollfd fds[2] = {{line, POLLIN, 0}, {terminal, POLLIN, 0}};
      poll(fds, 2, static_cast<int>(left * 1000) + 1);
      char buffer[65536];
      ssize_t n = read(line, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      while (read(terminal, buffer, sizeof buffer) > 0) {
      }
    }
    return true;
  }

  void Type(const std::string& keys) {
    if (write(line, keys.data(), keys.size()) < 0) std::perror("write");
  }

  void Stop() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(line);
    close(terminal);
  }
};

struct Figures {
  double enter_to_menu_ms = 0;
  std::size_t turn_bytes = 0;
};

// Logs on as a new caller and plays one turn with three right answers.
bool PlayOneTurn(const std::string& directory, const std::string& binary, int run, Figures& figures) {
  // DOOR.SYS: port, speed, node, the caller's name (line 10), security level (15), minutes
  // left (19) and ANSI (20); the other lines of the 52 are not read.
  std::string door_sys = testing_support::DoorSysText(
      {{1, "COM1:"}, {2, "19200"}, {3, "8"}, {4, "1"}, {10, "Bench Caller " + std::to_string(run)}, {15, "10"}, {19, "60"}, {20, "GR"}}, 52, "0");
  WriteFile(directory + "/DOOR.SYS", door_sys);
  Door door;
  if (!door.Start(directory, binary)) return false;
  bool ok = door.WaitFor("continue >", 15, 0);
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor(kMenuEnd, 5, 0);
  std::size_t turn_start = door.received.size();
  if (ok) door.Type("P");
  ok = ok && door.WaitFor("a) Berlin  b) Paris", 5, turn_start);
  if (ok) door.Type("b\r");
  ok = ok && door.WaitFor("Hit a key!", 5, turn_start);
  std::size_t mark = door.received.size();
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor("T or F", 5, mark);
  if (ok) door.Type("t\r");
  ok = ok && door.WaitFor("Hit a key!", 5, mark);
  mark = door.received.size();
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor("***********", 5, mark);
  mark = door.received.size();
  if (ok) door.Type("shakespeare");
  ok = ok && door.WaitFor("shakespeare", 5, mark);
  mark = door.received.size();
  double enter = Now();
  // Enter, the key after "CORRECT ANSWER!", and N at the offer to enter a question.
  if (ok) door.Type("\r n");
  ok = ok && door.WaitFor(kMenuEnd, 30, mark);
  double menu = Now();
  if (ok) {
    figures.enter_to_menu_ms = (menu - enter) * 1000.0;
    figures.turn_bytes = door.received.find(kMenuEnd, mark) + kMenuEnd.size() - turn_start;
  }
  door.Stop();
  return ok;
}

// The floor: the least a save that survives a crash at any moment must do with the file.
double FloorSaveMs(const std::string& directory) {
  static std::vector<char> block(1 << 20);
  const std::string from = directory + "/user.dat";
  const std::string temporary = directory + "/floor.tmp";
  const std::string target = directory + "/floor.dat";
  double start = Now();
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) return -1;
  ssize_t got;
  while ((got = read(in, block.data(), block.size())) > 0) {
    if (write(out, block.data(), static_cast<std::size_t>(got)) != got) return -1;
  }
  if (fsync(out) != 0 || rename(temporary.c_str(), target.c_str()) != 0) return -1;
  int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || fsync(dir) != 0) return -1;
  double ms = (Now() - start) * 1000.0;
  close(dir);
  close(out);
  close(in);
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Turns at one player count, each followed by a floor save of the file as the turn left it.
bool MeasurePlayerCount(const std::string& binary, int players_in_file, int runs) {
  char directory[] = "/tmp/quizlord-play-bench-XXXXXX";
  if (!mkdtemp(directory)) return false;
  WriteGameDirectory(directory, players_in_file);
  // The floor replaces a file of the same size, as the save does.
  FloorSaveMs(directory);
  std::vector<double> saves;
  std::vector<double> floors;
  std::size_t bytes = 0;
  for (int run = 1; run <= runs; ++run) {
    Figures figures;
    if (!PlayOneTurn(directory, binary, run, figures)) {
      std::printf("play: run %d at %d players did not get through the turn to the main menu\n",
                  run, players_in_file);
      break;
    }
    saves.push_back(figures.enter_to_menu_ms);
    floors.push_back(FloorSaveMs(directory));
    bytes = figures.turn_bytes;
  }
  if (!saves.empty()) {
    double save = Median(saves);
    double floor = Median(floors);
    // Each turn beside the floor measured right after it, so that a busy disk weighs on both.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < saves.size(); ++i) ratios.push_back(saves[i] / floors[i]);
    std::printf("play: last answer's Enter to the main menu drawn again, %d players (save and "
                "bulletins included): median %.2f ms, slowest %.2f ms; crash-safe save floor "
                "median %.2f ms; %.2fx the floor (goal 2x; median of the turns' own ratios %.2fx) "
                "(%zu turns)\n",
                players_in_file, save, *std::max_element(saves.begin(), saves.end()), floor,
                save / floor, Median(ratios), saves.size());
    if (players_in_file == 10000) {
      std::printf("play: bytes sent to the caller for one whole turn (P to the main menu drawn "
                  "again): %zu\n", bytes);
    }
  }
  std::string remove = std::string("rm -rf '") + directory + "'";
  return system(remove.c_str()) == 0 && saves.size() == static_cast<std::size_t>(runs);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts(std::begin(kDefaultPlayerCounts), std::end(kDefaultPlayerCounts));
  if (argc > 1) {
    counts.clear();
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  }
  const char* runs_setting = std::getenv("QUIZLORD_BENCH_RUNS");
  const int runs = runs_setting != nullptr && std::atoi(runs_setting) > 0 ? std::atoi(runs_setting)
                                                                         : kDefaultRuns;
  const char* binary_setting = std::getenv("QUIZLORD_BENCH_BINARY");
  const std::string binary = binary_setting != nullptr ? binary_setting : QUIZLORD_BINARY;
  bool ok = true;
  for (int count : counts) ok = MeasurePlayerCount(binary, count, runs) && ok;
  return ok ? 0 : 1;
}
