// The scoreboard over a remote caller's line (loopback TCP): the bytes a second from the View
// Scores key to the last page, the caller pressing a key at each page prompt, beside the floor
// of the same bytes sent by a bare writer over the same kind of socket that waits for one key
// per page and, before the last page, rewrites a history crash-safely as every visit must, read
// by a caller that reads as the door's does (and beside the pages alone); and the system calls
// the door makes per page (strace -c).
#include <arpa/inet.h>
#include <fcntl.h>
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
#include <functional>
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
constexpr int kRounds = 5;  // views of the door, each followed by one of the floor

// One View Scores from the V to the last prompt: `pages` gets the bytes of each page, up to and
// including its prompt. With `quit_at_first` the caller presses Q at the first prompt, which
// goes back to the menu. False when the pages stop coming.
bool ViewOnce(DoorProcess& door, bool quit_at_first, std::vector<std::string>& pages) {
  std::size_t from = door.received().size();
  door.Type("V");
  const double until = Now() + 120;
  for (;;) {
    const std::string& got = door.received();
    std::size_t prompt = got.find(kPagePrompt, from);
    std::size_t last = got.find(kLastPrompt, from);
    if (prompt == std::string::npos && last == std::string::npos) {
      // A short wait that returns as soon as bytes come (waiting for the page prompt alone
      // would wait out the whole of it on the last page, whose prompt is another).
      door.WaitForBytes(0.002);
      if (Now() >= until) return false;
      continue;
    }
    bool end = prompt == std::string::npos || (last != std::string::npos && last < prompt);
    std::size_t page_end = end ? last + std::strlen(kLastPrompt) : prompt + std::strlen(kPagePrompt);
    pages.push_back(got.substr(from, page_end - from));
    from = page_end;
    if (end) return true;
    door.Type(quit_at_first ? "Q" : " ");
    if (quit_at_first) return true;  // straight back to the menu
  }
}

std::size_t TotalBytes(const std::vector<std::string>& pages) {
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();
  return bytes;
}

// A door session of a caller on loopback TCP, `wrapper` (empty, or strace) around the door, who
// views the scores `views` times. `pages` gets the pages of the first view; `bytes_per_s` the
// bytes a second of each view, from the V to the last prompt. After each view, while the door
// waits at the main menu, `between` runs.
bool ViewScores(const std::string& directory, const std::vector<std::string>& wrapper, bool quit_at_first,
                int views, std::vector<std::string>& pages, std::vector<double>& bytes_per_s,
                const std::function<void()>& between = {}) {
  DoorProcess door;
  door.RunUnder(wrapper);
  bool ok = door.Start(directory, DoorProcess::Line::kLoopbackTcp) && door.WaitFor("continue >", 30);
  if (ok) door.Type(" ");
  ok = ok && door.WaitFor(bench::kMenuEnd, 30);
  for (int view = 0; ok && view < views; ++view) {
    std::vector<std::string> view_pages;
    const double start = Now();
    ok = ViewOnce(door, quit_at_first, view_pages);
    const double seconds = Now() - start;
    std::size_t from = door.received().size();
    if (ok && !quit_at_first) door.Type(" ");
    ok = ok && door.WaitFor(bench::kMenuEnd, 30, from);
    if (!ok) {
      std::fprintf(stderr, "view scores failed after %zu pages\n", view_pages.size());
      break;
    }
    bytes_per_s.push_back(static_cast<double>(TotalBytes(view_pages)) / seconds);
    if (view == 0) pages = view_pages;
    if (between) between();
  }
  std::size_t from = door.received().size();
  if (ok) door.Type("e");
  ok = ok && door.WaitFor("I hope we see you tomorrow!", 30, from);
  if (ok) door.Type(" ");
  ok = ok && door.WaitForExit(30) == 0;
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

// The least the rules make a visit pay besides its pages: the history rewritten crash-safely
// (a new file written and synced, renamed over the old one, the directory synced), as every
// visit rewrites history.dat before its last prompt. On copies of its own, "floor-history.*".
bool SaveHistoryFloor(const std::string& directory) {
  static constexpr char kHistory[] = "PLAYER 0000000\r\n10000\r\nNOBODY\r\n0\r\n12\r\n25\r\n";
  const std::string temporary = directory + "/floor-history.tmp", target = directory + "/floor-history.dat";
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  bool ok = write(out, kHistory, sizeof kHistory - 1) == static_cast<ssize_t>(sizeof kHistory - 1) && fsync(out) == 0;
  ok = close(out) == 0 && ok;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && folder >= 0 && fsync(folder) == 0;
  if (folder >= 0) close(folder);
  return ok;
}

// The floor: a writer in a child on loopback TCP that reads the caller's V, then sends each page
// in one write and reads one key before the next, and with `save` rewrites a history as the
// visit must before its last page; the caller reads it as the door's caller reads the door. The
// seconds from the V to the last byte.
double FloorSeconds(const std::string& directory, const std::vector<std::string>& pages, bool save) {
  int port = 0;
  int listener = bench::ListenLoopback(port);
  if (listener < 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int caller = bench::AcceptLoopback(listener);
    char key;
    for (const std::string& page : pages) {
      if (read(caller, &key, 1) != 1) _exit(1);
      if (save && &page == &pages.back() && !SaveHistoryFloor(directory)) _exit(1);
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

void Scoreboard() {
  const char* kKey = "scoreboard.bytes_per_s";
  const std::string label = "scoreboard to a remote caller, " + std::to_string(kPlayers) +
                            " players, a key at each page (loopback TCP)";
  std::string directory = bench::MakeDirectory("quizlord-scoreboard-bench");
  bench::WriteGameDirectory(directory, kPlayers);
  bench::WriteDoorSys(directory, "Score Caller");

  // Views and floors in turns, each figure the median of its rounds: one sample of either swings
  // by a third on a loaded machine.
  std::vector<std::string> pages;
  std::vector<double> door_rates, floor_rates, pages_floor_rates;
  bool floor_ok = true;
  bool ok = ViewScores(directory, {}, false, kRounds, pages, door_rates, [&] {
    const double bytes = static_cast<double>(TotalBytes(pages));
    const double with_save = FloorSeconds(directory, pages, true);
    const double pages_alone = FloorSeconds(directory, pages, false);
    floor_ok = floor_ok && with_save > 0 && pages_alone > 0;
    floor_rates.push_back(bytes / with_save);
    pages_floor_rates.push_back(bytes / pages_alone);
  });
  if (!ok || !floor_ok) {
    bench::ReportMissing(kKey, label, ok ? "the floor's writer failed" : "the door did not list the scores");
  } else {
    const double floor = bench::Median(floor_rates);
    const std::string pages_text = "the same " + std::to_string(pages.size()) + " pages by a bare writer";
    const double pages_floor = bench::Median(pages_floor_rates);
    bench::Report("scoreboard.pages_floor_bytes_per_s", pages_text + ", a round trip a page, read alike",
                  pages_floor, "B/s");
    bench::Report("scoreboard.floor_bytes_per_s", pages_text + ", and the history's safe save", floor, "B/s");
    // The goal is against the pages' own floor: what the bytes cost over the line, nothing else.
    bench::Report(kKey, label, bench::Median(door_rates), "B/s",
                  bench::AtLeast(pages_floor / 2, "(half the pages' floor)"));
  }

  // The calls of a full listing less those of one that quits at the first prompt, per page.
  const char* kCallsKey = "scoreboard.syscalls_per_page";
  const char* kCallsLabel = "system calls of the door per scoreboard page (strace -c -f)";
  std::string one = directory + "/one.strace", all = directory + "/all.strace";
  std::vector<std::string> one_pages, all_pages;
  std::vector<double> ignored;
  bool ran = ok && ViewScores(directory, {"strace", "-f", "-c", "-o", one}, true, 1, one_pages, ignored) &&
             ViewScores(directory, {"strace", "-f", "-c", "-o", all}, false, 1, all_pages, ignored);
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
