// Figures of a day's turn played by a remote caller over an inherited socket, with 10,000
// players in the file: the time from the last answer's Enter to the main menu being drawn again
// (judging, scoring, the save and the bulletins included), and the bytes sent to the caller for
// the whole turn.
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

constexpr int kPlayers = 10000;
constexpr int kRuns = 7;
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

void WriteGameDirectory(const std::string& directory) {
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
  players.reserve(static_cast<std::size_t>(kPlayers) * 40);
  for (int i = 0; i < kPlayers; ++i) {
    char name[26];
    std::snprintf(name, sizeof name, "PLAYER %05d", i);
    players += Player(name, (kPlayers - i) * 10);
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

}  // namespace

int main() {
  char directory[] = "/tmp/quizlord-play-bench-XXXXXX";
  if (!mkdtemp(directory)) return 1;
  WriteGameDirectory(directory);
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int run = 1; run <= kRuns; ++run) {
    Figures figures;
    if (!PlayOneTurn(directory, QUIZLORD_BINARY, run, figures)) {
      std::printf("play: run %d did not get through the turn to the main menu\n", run);
      break;
    }
    times.push_back(figures.enter_to_menu_ms);
    bytes = figures.turn_bytes;
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    std::printf("play: last answer's Enter to the main menu drawn again, %d players (save and bulletins "
                "included): median %.2f ms, slowest %.2f ms (%zu turns)\n",
                kPlayers, times[times.size() / 2], times.back(), times.size());
    std::printf("play: bytes sent to the caller for one whole turn (P to the main menu drawn again): %zu\n",
                bytes);
  }
  std::string remove = std::string("rm -rf '") + directory + "'";
  return system(remove.c_str()) == 0 && !times.empty() ? 0 : 1;
}
