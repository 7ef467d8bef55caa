// The scoreboard over a remote caller's line (loopback TCP): the bytes a second from the View
// Scores key to the last page, the caller pressing a key at each page prompt, beside the floor
// of the same bytes sent by a bare writer over the same kind of socket that waits for one key
// per page, read by a caller that reads as the door's does; and the system calls the door makes
// per page (strace -c).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"

namespace {

using bench::DoorProcess;
using bench::Now;

constexpr int kPlayers = 1000;  // ten to a page: 100 pages
constexpr const char* kPagePrompt = "Hit <Q> to quit";
constexpr const char* kLastPrompt = "< Hit any key >";

// One View Scores by a caller on loopback TCP, `wrapper` (empty, or strace) around the door.
// `pages` gets the bytes of each page, up to and including its prompt; with `quit_at_first` the
// caller presses Q at the first prompt, which goes back to the menu. `seconds` is from the V to
// the last prompt.
bool ViewScores(const std::string& directory, const std::vector<std::string>& wrapper, bool quit_at_first,
                std::vector<std::string>& pages, double& seconds) {
  DoorProcess door;
  door.RunUnder(wrapper);
  bool ok = door.Start(directory, DoorProcess::Line::kLoopbackTcp) && door.WaitFor("continue >", 30);
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor(bench::kMenuEnd, 30);
  std::size_t from = door.received().size();
  const double start = Now();
  if (ok) door.Type("V");
  const double until = start + 120;
  while (ok) {
    const std::string& got = door.received();
    std::size_t prompt = got.find(kPagePrompt, from);
    std::size_t last = got.find(kLastPrompt, from);
    if (prompt == std::string::npos && last == std::string::npos) {
      // A short wait that returns as soon as bytes come.
      door.WaitFor(kPagePrompt, 0.002, from);
      ok = Now() < until;
      continue;
    }
    bool end = prompt == std::string::npos || (last != std::string::npos && last < prompt);
    std::size_t page_end = end ? last + std::strlen(kLastPrompt) : prompt + std::strlen(kPagePrompt);
    pages.push_back(got.substr(from, page_end - from));
    from = page_end;
    if (end) break;
    door.Type(quit_at_first ? "Q" : " ");
    if (quit_at_first) break;  // straight back to the menu
  }
  seconds = Now() - start;
  if (ok && !quit_at_first) door.Type(" ");
  ok = ok && door.WaitFor(bench::kMenuEnd, 30, from);
  if (ok) door.Type("e");
  ok = ok && door.WaitFor("I hope we see you tomorrow!", 30, from);
  if (ok) door.Type(" ");
  ok = ok && door.WaitForExit(30) == 0;
  if (!ok) std::fprintf(stderr, "view scores failed after %zu pages\n", pages.size());
  return ok;
}

// Waits for the line to have bytes, then takes all there are without waiting, as the door's
// caller reads (bench::DoorProcess): the floor's caller pays what the door's does for a page.
// The bytes taken, or -1 when the line failed.
ssize_t ReadAsTheCallerDoes(int line, char* buffer, std::size_t size) {
  pollfd ready{line, POLLIN, 0};
  if (poll(&ready, 1, 3) < 0) return -1;
  ssize_t got = 0;
  for (ssize_t n; (n = recv(line, buffer, size, MSG_DONTWAIT)) != 0;) {
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? got : -1;
    got += n;
  }
  return got > 0 ? got : -1;  // the line closed
}

// The floor: a writer in a child on loopback TCP that reads the caller's V, then sends each page
// in one write and reads one key before the next; the caller reads it as the door's caller
// reads the door. The seconds from the V to the last byte.
double FloorSeconds(const std::vector<std::string>& pages) {
  int port = 0;
  int listener = bench::ListenLoopback(port);
  if (listener < 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int caller = bench::AcceptLoopback(listener);
    char key;
    for (const std::string& page : pages) {
      if (read(caller, &key, 1) != 1) _exit(1);
      if (write(caller, page.data(), page.size()) != static_cast<ssize_t>(page.size())) _exit(1);
    }
    _exit(0);
  }
  close(listener);
  int line = bench::ConnectLoopback(port);
  bool ok = line >= 0;
  const double start = Now();
  char buffer[65536];
  for (std::size_t i = 0; ok && i < pages.size(); ++i) {
    ok = send(line, "V", 1, MSG_NOSIGNAL) == 1;
    for (std::size_t got = 0; ok && got < pages[i].size();) {
      ssize_t n = ReadAsTheCallerDoes(line, buffer, sizeof buffer);
      ok = n >= 0;
      if (ok) got += static_cast<std::size_t>(n);
    }
  }
  const double seconds = Now() - start;
  if (line >= 0) close(line);
  int status = 0;
  waitpid(pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::size_t TotalBytes(const std::vector<std::string>& pages) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  return bytes;
}

void Scoreboard() {
  const char* kKey = "scoreboard.bytes_per_s";
  const std::string label = "scoreboard to a remote caller, " + std::to_string(kPlayers) +
                            " players, a key at each page (loopback TCP)";
  std::string directory = bench::MakeDirectory("quizlord-scoreboard-bench");
  bench::WriteGameDirectory(directory, kPlayers);
  bench::WriteDoorSys(directory, "Score Caller");

  std::vector<std::string> pages;
  double door_seconds = 0;
  bool ok = ViewScores(directory, {}, false, pages, door_seconds);
  double floor_seconds = ok ? FloorSeconds(pages) : -1;
  if (!ok || floor_seconds <= 0) {
    bench::ReportMissing(kKey, label, ok ? "the floor's writer failed" : "the door did not list the scores");
  } else {
    const double bytes = static_cast<double>(TotalBytes(pages));
    const double floor = bytes / floor_seconds;
    bench::Report("scoreboard.floor_bytes_per_s",
                  "the same " + std::to_string(pages.size()) + " pages by a bare writer, a round trip a page, read alike",
                  floor, "B/s");
    bench::Report(kKey, label, bytes / door_seconds, "B/s", bench::AtLeast(floor / 2, "(half the floor)"));
  }

  // The calls of a full listing less those of one that quits at the first prompt, per page.
  const char* kCallsKey = "scoreboard.syscalls_per_page";
  const char* kCallsLabel = "system calls of the door per scoreboard page (strace -c -f)";
  std::string one = directory + "/one.strace", all = directory + "/all.strace";
  std::vector<std::string> one_pages, all_pages;
  double ignored = 0;
  bool ran = ok && ViewScores(directory, {"strace", "-f", "-c", "-o", one}, true, one_pages, ignored) &&
             ViewScores(directory, {"strace", "-f", "-c", "-o", all}, false, all_pages, ignored);
  long calls_one = bench::StraceTotal(one.c_str()), calls_all = bench::StraceTotal(all.c_str());
  if (!ran || calls_one < 0 || calls_all < 0 || all_pages.size() <= one_pages.size()) {
    bench::ReportMissing(kCallsKey, kCallsLabel, "strace is not installed or failed");
  } else {
    bench::Report(kCallsKey, kCallsLabel,
                  static_cast<double>(calls_all - calls_one) / static_cast<double>(all_pages.size() - one_pages.size()),
                  "calls");
  }
  bench::RemoveDirectory(directory);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  Scoreboard();
  return 0;
}
