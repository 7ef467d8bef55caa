// A remote caller's line: the time from connection to the first screen, for a terminal that
// answers the cursor-position request and for a silent one; the round trip from a key to its
// echo by the real door on a loopback TCP socket, with the sysop's pseudo-terminal attached and
// headless, each beside a bare echo program on the same loopback in the same run; and full
// screens sent out through the door's serial driver (bytes a second, and system calls per
// screen).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace {

using bench::DoorProcess;
using bench::Now;

constexpr int kKeys = 1000;
// Keys to one program before the other takes its turn: short turns, so that both meet the same
// moments of a busy machine (whose pace changes within a second).
constexpr int kBlock = 10;
constexpr int kKeyGapUs = 2000;  // between keys, so each program goes back to its wait
constexpr int kScreenBytes = 4000;
constexpr int kScreens = 256;  // about a megabyte
constexpr int kCountedScreens = 64;
constexpr double kEchoGoalTimesBare = 1.5;
constexpr int kCountedKeys = 200;  // even: the line editor's buffer ends empty

// A bare echo server in a child: one loopback TCP caller, every byte sent back at once.
pid_t StartBareEcho(int& port) {
  int listener = bench::ListenLoopback(port);
  if (listener < 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    int caller = bench::AcceptLoopback(listener);
    char buffer[256];
    ssize_t n;
    while ((n = read(caller, buffer, sizeof buffer)) > 0) {
      if (write(caller, buffer, static_cast<std::size_t>(n)) != n) break;
    }
    _exit(0);
  }
  close(listener);
  return pid;
}

// Sends `key` and waits for `echo` to come back; the round trip in milliseconds, -1 on failure.
// `terminal` (the door's sysop view, or -1) is drained afterwards so its mirror never stalls.
double RoundTrip(int line, char key, char echo, int terminal) {
  double start = Now();
  if (send(line, &key, 1, MSG_NOSIGNAL) != 1) return -1;
  for (;;) {
    pollfd fd{line, POLLIN, 0};
    if (poll(&fd, 1, 2000) <= 0) return -1;
    char buffer[256];
    ssize_t n = recv(line, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return -1;
    if (std::memchr(buffer, echo, static_cast<std::size_t>(n)) != nullptr) break;
  }
  double trip = (Now() - start) * 1000.0;
  if (terminal >= 0) {
    char buffer[4096];
    while (read(terminal, buffer, sizeof buffer) > 0) {
    }
  }
  return trip;
}

void ReportTrips(const char* key, const std::string& label, const std::vector<double>& trips, double bare_median,
                 double bare_99th, bool judged) {
  std::string count = " (" + std::to_string(trips.size()) + " keys)";
  if (!judged) {
    bench::Report(std::string(key) + ".median_ms", label + ": median" + count, bench::Median(trips), "ms");
    bench::Report(std::string(key) + ".p99_ms", label + ": 99th percentile", bench::Percentile(trips, 0.99), "ms");
    return;
  }
  bench::Report(std::string(key) + ".median_ms", label + ": median" + count, bench::Median(trips), "ms",
                bench::AtMost(kEchoGoalTimesBare * bare_median, "(1.5x bare)"));
  bench::Report(std::string(key) + ".p99_ms", label + ": 99th percentile", bench::Percentile(trips, 0.99), "ms",
                bench::AtMost(kEchoGoalTimesBare * bare_99th, "(1.5x bare)"));
}

constexpr int kFirstScreens = 5;
constexpr int kBareTrips = 50;
constexpr double kFirstScreenSlackMs = 50;

// The bare echo's median round trip on the loopback, in milliseconds; -1 on failure.
double BareRoundTripMs() {
  int port = 0;
  pid_t pid = StartBareEcho(port);
  int line = pid > 0 ? bench::ConnectLoopback(port) : -1;
  std::vector<double> trips;
  for (int i = 0; line >= 0 && i < kBareTrips; ++i) {
    double trip = RoundTrip(line, 'x', 'x', -1);
    if (trip < 0) break;
    trips.push_back(trip);
  }
  if (line >= 0) close(line);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return trips.size() == kBareTrips ? bench::Median(trips) : -1;
}

// Milliseconds from the caller's connection (the door started on it) to the title screen's
// last line, with the line's UTF-8 check at connect (QUIZLORD_COM1_UTF8=auto); the caller's
// terminal answers each cursor-position request with a report when `answers`. -1 on failure.
double FirstScreenMs(const std::string& directory, bool answers) {
  DoorProcess door;
  const double start = Now();
  if (!door.Start(directory, DoorProcess::Line::kLoopbackTcp, {"QUIZLORD_COM1_UTF8=auto"}))
    return -1;
  const double until = start + 30;
  std::size_t seen = 0;
  while (door.received().find("continue >") == std::string::npos) {
    if (Now() >= until || !door.WaitForBytes(until - Now())) return -1;
    for (std::size_t at; (at = door.received().find("\x1b[6n", seen)) != std::string::npos;
         seen = at + 4) {
      if (answers) door.Type("\x1b[24;80R");
    }
  }
  return (Now() - start) * 1000.0;
}

// The first screen for a terminal that answers the cursor-position request (median of
// kFirstScreens connections) beside two round trips and 50 ms, and for a silent terminal, which
// keeps the probes' whole waits.
void FirstScreen() {
  const char* kAnswering = "connection to first screen, answering terminal (UTF8=auto)";
  const char* kSilent = "connection to first screen, silent terminal (3 s UTF-8 check + 3 s RIP)";
  std::string directory = bench::MakeDirectory("quizlord-first-screen-bench");
  bench::WriteGameDirectory(directory, 100);
  bench::WriteDoorSys(directory, "First Caller");
  const double trip = BareRoundTripMs();
  std::vector<double> screens;
  for (int i = 0; i < kFirstScreens; ++i) {
    const double ms = FirstScreenMs(directory, true);
    if (ms < 0) break;
    screens.push_back(ms);
  }
  if (trip < 0 || screens.size() != kFirstScreens) {
    bench::ReportMissing(
        "first_screen.answering_ms", kAnswering,
        trip < 0 ? "the bare echo failed" : "the door did not show its first screen");
  } else {
    bench::Report("first_screen.bare_round_trip_ms",
                  "round trip, bare echo program (same loopback)", trip, "ms");
    bench::Report("first_screen.answering_ms", std::string(kAnswering) + ": median",
                  bench::Median(screens), "ms",
                  bench::AtMost(2 * trip + kFirstScreenSlackMs, "(2 round trips + 50 ms)"));
  }
  const double silent = FirstScreenMs(directory, false);
  if (silent < 0) {
    bench::ReportMissing("first_screen.silent_ms", kSilent,
                         "the door did not show its first screen");
  } else {
    bench::Report("first_screen.silent_ms", kSilent, silent, "ms");
  }
  bench::RemoveDirectory(directory);
}

// The door's system calls per echoed key, from `strace -c` attached to it for kCountedKeys keys
// (a letter, then a backspace, in turn); -1 when strace is not installed or failed.
double SyscallsPerKey(DoorProcess& door, const std::string& directory) {
  const std::string counts = directory + "/key-counts";
  const std::string pid = std::to_string(door.pid());
  pid_t tracer = fork();
  if (tracer == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("strace", "strace", "-c", "-o", counts.c_str(), "-p", pid.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (tracer < 0) return -1;
  usleep(500000);  // time for strace to attach
  bool ok = true;
  for (int i = 0; i < kCountedKeys && ok; ++i) {
    char key = i % 2 == 0 ? 'x' : '\b';
    ok = RoundTrip(door.line_fd(), key, key, door.terminal_fd()) >= 0;
    usleep(kKeyGapUs);
  }
  kill(tracer, SIGINT);
  waitpid(tracer, nullptr, 0);
  const long total = bench::StraceTotal(counts.c_str());
  return ok && total >= 0 ? static_cast<double>(total) / kCountedKeys : -1;
}

// The door's echo beside a bare echo's, both measured in turns in the same run; `line` puts the
// caller's line beside the sysop's pseudo-terminal or on the door's standard I/O (headless).
void KeyToEcho(const char* kKey, const char* kBareKey, const char* kLabel, DoorProcess::Line line) {
  std::string directory = bench::MakeDirectory("quizlord-remote-bench");
  bench::WriteGameDirectory(directory, 100);
  bench::WriteDoorSys(directory, "Echo Caller");
  DoorProcess door;
  // The first answer's line editor echoes a letter as itself and a backspace as BS, blank, BS.
  bool ready = door.Start(directory, line) && door.WaitFor("continue >", 15);
  if (ready) door.Type(" ");
  ready = ready && door.WaitFor(bench::kMenuEnd, 15);
  if (ready) door.Type("P");
  ready = ready && door.WaitFor("a) Berlin  b) Paris", 15);
  if (ready) door.Drain(0.3);
  int port = 0;
  pid_t bare_pid = StartBareEcho(port);
  int bare = bare_pid > 0 ? bench::ConnectLoopback(port) : -1;

  std::vector<double> door_trips, bare_trips;
  bool failed = !ready || bare < 0;
  for (int done = 0; !failed && done < kKeys; done += kBlock) {
    for (int i = 0; i < kBlock && !failed; ++i) {
      double trip = RoundTrip(bare, 'x', 'x', -1);
      failed = trip < 0;
      bare_trips.push_back(trip);
      usleep(kKeyGapUs);
    }
    for (int i = 0; i < kBlock && !failed; ++i) {
      char key = (done + i) % 2 == 0 ? 'x' : '\b';
      double trip = RoundTrip(door.line_fd(), key, key, door.terminal_fd());
      failed = trip < 0;
      door_trips.push_back(trip);
      usleep(kKeyGapUs);
    }
  }
  if (failed) {
    bench::ReportMissing(std::string(kKey) + ".median_ms", kLabel, ready ? "an echo did not come back" : "the door did not reach the first question");
  } else {
    ReportTrips(kBareKey, "key to echo, bare echo program (same loopback)", bare_trips, 0, 0, false);
    ReportTrips(kKey, kLabel, door_trips, bench::Median(bare_trips), bench::Percentile(bare_trips, 0.99), true);
    const std::string calls_key = std::string(kKey) + ".syscalls_per_key";
    const std::string calls_label = std::string(kLabel) + ": system calls per key";
    const double calls = SyscallsPerKey(door, directory);
    if (calls < 0) {
      bench::ReportMissing(calls_key, calls_label, "strace is not installed or failed");
    } else {
      bench::Report(calls_key, calls_label, calls, "calls");
    }
  }
  if (bare >= 0) close(bare);
  if (bare_pid > 0) waitpid(bare_pid, nullptr, 0);
  door.Stop();
  bench::RemoveDirectory(directory);

}

// The door's side of the line (run as a child): the serial driver on the emulated UART over
// `fd`; 'T' sends `screens` full screens and one EOT, 'Q' ends. `box`: every other character is
// box drawing, sent to a caller whose line translates to UTF-8 (two or three bytes each).
[[noreturn]] void DriverScreens(int fd, int screens, bool box) {
  std::string setting = "QUIZLORD_COM1=fd:" + std::to_string(fd);
  putenv(setting.data());
  std::string utf8_setting = std::string("QUIZLORD_COM1_UTF8=") + (box ? "on" : "off");
  putenv(utf8_setting.data());
  platform::InstallSignalHandlers();
  Door().BaudRate = 38400;
  Door().ComPort = 1;
  ComOpen(1);
  ComSetParams(38400, 8, 0, 1);
  char screen[kScreenBytes];
  for (int i = 0; i < kScreenBytes; ++i) screen[i] = static_cast<char>(' ' + i % 90);
  static constexpr char kBox[] = "\xc9\xcd\xbb\xba\xb3\xc4\xdb\xb0";
  if (box) {
    for (int i = 0; i < kScreenBytes; i += 2) screen[i] = kBox[(i / 2) % 8];
  }
  for (;;) {
    while (!ComCharReady()) platform::WaitForEvent(50);
    std::int16_t ch = ComReadChar();
    if (ch == 'Q') break;
    if (ch == 'T') {
      for (int n = 0; n < screens; ++n) {
        for (char b : screen) ComSendChar(static_cast<std::uint8_t>(b));
      }
      ComSendChar('\x04');
    }
  }
  ComClose();
  std::exit(0);
}

// Reads until the EOT that ends the screens (no screen byte is 04h, in either character set).
bool ReadToEot(int fd) {
  char bytes[65536];
  for (;;) {
    ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return false;
    if (bytes[n - 1] == '\x04') return true;
  }
}

// Runs the driver child for `screens` screens, under `strace -c` when `counts` names a file.
// The seconds from 'T' to the last byte, or -1.
double SendScreens(int screens, const char* counts, bool box = false) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    if (counts == nullptr) DriverScreens(pair[1], screens, box);
    dup2(pair[1], 3);
    std::string count = std::to_string(screens);
    execlp("strace", "strace", "-f", "-c", "-o", counts, self, "--screens", count.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pair[1]);
  double start = Now();
  bool ok = write(pair[0], "T", 1) == 1 && ReadToEot(pair[0]);
  double seconds = Now() - start;
  ok = write(pair[0], "Q", 1) == 1 && ok;
  int status = 0;
  waitpid(pid, &status, 0);
  close(pair[0]);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void ScreenOutput() {
  const char* kLabel = "screen output to the caller through the serial driver";
  double seconds = SendScreens(kScreens, nullptr);
  if (seconds <= 0) {
    bench::ReportMissing("screen.bytes_per_s", kLabel, "the driver child failed");
  } else {
    bench::Report("screen.bytes_per_s",
                  std::string(kLabel) + " (" + std::to_string(kScreens) + " x " + std::to_string(kScreenBytes) + " B)",
                  kScreens * kScreenBytes / seconds, "B/s", bench::AtLeast(1e6));
  }
  // System calls of a run with screens less those of a run without: what the screens cost.
  const char* kCallsLabel = "system calls per full screen (4000 B) through the serial driver";
  std::string directory = bench::MakeDirectory("quizlord-strace-bench");
  std::string none = directory + "/none", some = directory + "/some";
  bool ran = SendScreens(0, none.c_str()) > 0 && SendScreens(kCountedScreens, some.c_str()) > 0;
  long without = bench::StraceTotal(none.c_str()), with = bench::StraceTotal(some.c_str());
  if (!ran || without < 0 || with < 0) {
    bench::ReportMissing("screen.syscalls_per_screen", kCallsLabel, "strace is not installed or failed");
  } else {
    bench::Report("screen.syscalls_per_screen", kCallsLabel,
                  static_cast<double>(with - without) / kCountedScreens, "calls");
  }
  bench::RemoveDirectory(directory);

  // A UTF-8 caller: screens of half box drawing, beside the same screens as code page 437 bytes.
  const char* kUtf8Label = "UTF-8 caller: time of screens of half box drawing, beside code page 437";
  double cp437 = SendScreens(kScreens, nullptr, false);
  double utf8 = SendScreens(kScreens, nullptr, true);
  if (cp437 <= 0 || utf8 <= 0) {
    bench::ReportMissing("screen.utf8_time_ratio", kUtf8Label, "the driver child failed");
  } else {
    bench::Report("screen.utf8_time_ratio", kUtf8Label, utf8 / cp437, "times", bench::AtMost(2));
  }

}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--screens") == 0) DriverScreens(3, std::atoi(argv[2]), false);
  signal(SIGPIPE, SIG_IGN);
  FirstScreen();
  KeyToEcho("echo.door", "echo.bare", "key to echo, remote caller (loopback TCP), sysop's pseudo-terminal",
            DoorProcess::Line::kLoopbackTcp);
  KeyToEcho("echo.headless", "echo.headless_bare", "key to echo, remote caller (loopback TCP on standard I/O), headless",
            DoorProcess::Line::kStdioTcp);
  ScreenOutput();
  return 0;
}
