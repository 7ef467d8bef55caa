// Figures of the caller's line: the CPU of the real door idling with a remote caller at the main
// menu, the round trip from a caller's key to its echo through the serial driver, and the rate at
// which full screens go out through it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "tests/support/door_sys_text.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/wait_point.h"

namespace {

using bench::RunSeconds;
using bench::WakeUps;
using bench::FreePort;
using bench::Now;

constexpr int kScreenBytes = 4000;
constexpr int kScreens = 256;  // about a megabyte

// Reads from the caller's socket (and drains the local pty) until `text` arrived or time is up.
bool Await(int caller, int local, std::string& received, const std::string& text, double timeout) {
  // `received` is never cleared here, so text that came during an earlier call counts at once. The
  // 20 ms poll bounds how late the timeout is noticed on a silent line.
  double until = Now() + timeout;
  while (received.find(text) == std::string::npos) {
    if (Now() >= until) return false;
    pollfd fds[2] = {{caller, POLLIN, 0}, {local, POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[65536];
    ssize_t n = recv(caller, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    // Zero means the door closed the line, so waiting longer is useless. A negative result, such
    // as no data yet, just goes round again.
    if (n == 0) return false;
    while (read(local, buffer, sizeof buffer) > 0) {
    }
  }
  return true;
}

std::string DoorSys() {
  return testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, "1"}, {10, "Bench Caller"},
                                       {15, "20"}, {19, "60"}, {20, "GR"}});
}

// Runs the real door on a pseudo-terminal in a temporary copy of the game, connects as its remote
// caller, walks to the main menu and compares the process's CPU and wake-up counts before and
// after ten quiet seconds.
void IdleRemoteSession() {
  char directory[] = "/tmp/quizlord-bench-XXXXXX";
  if (!mkdtemp(directory)) return;
  std::string binary = QUIZLORD_BINARY;
  std::string game = binary.substr(0, binary.find_last_of('/')) + "/game";
  // The trailing "/." copies the contents of the directory rather than the directory itself. The
  // source tree's sample is used only when copying the game beside the binary fails.
  std::string copy = "cp -R '" + game + "/.' '" + directory + "' 2>/dev/null || cp -R '" +
                     std::string(QUIZLORD_SOURCE_DIR) + "/sample/.' '" + directory + "'";
  if (system(copy.c_str()) != 0) return;
  std::ofstream(std::string(directory) + "/DOOR.SYS", std::ios::binary) << DoorSys();

  int port = FreePort();
  std::string setting = "QUIZLORD_COM1=listen:127.0.0.1:" + std::to_string(port);
  int local = -1;
  winsize size{25, 80, 0, 0};
  pid_t pid = forkpty(&local, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(directory) != 0) _exit(126);
    setenv("TERM", "xterm", 1);
    // putenv keeps a pointer to the string instead of a copy, so `setting` has to stay alive until
    // execl has passed the environment on.
    putenv(setting.data());
    execl(binary.c_str(), binary.c_str(), "DOOR.CFG", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Await reads the terminal until nothing is left; on a blocking descriptor that loop would hang
  // once the door fell silent.
  fcntl(local, F_SETFL, fcntl(local, F_GETFL) | O_NONBLOCK);
  int caller = -1;
  // The door needs time to start listening, so refused connections are retried with a fresh
  // socket: 250 attempts with 20 ms pauses give it about five seconds.
  for (int attempt = 0; attempt < 250 && caller < 0; ++attempt) {
    caller = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(caller);
      caller = -1;
      usleep(20000);
    }
  }
  std::string received;
  bool ready = caller >= 0 && Await(caller, local, received, "continue >", 10);
  if (ready) send(caller, " ", 1, MSG_NOSIGNAL);
  ready = ready && Await(caller, local, received, "xit to BBS", 5);
  if (ready) {
    Await(caller, local, received, "never sent", 0.5);  // let the menu settle
    double cpu_before = RunSeconds(pid);
    long wakes_before = WakeUps(pid);
    double wall_before = Now();
    // Waits for text that does not come, so the full ten seconds pass while both lines stay
    // drained. The result is ignored because false is the expected answer.
    Await(caller, local, received, "never sent", 10);
    double cpu = RunSeconds(pid) - cpu_before;
    double wall = Now() - wall_before;
    double wakes = static_cast<double>(WakeUps(pid) - wakes_before) / wall;
    // For example, 0.005 s of CPU in 10 s is 0.05% of a core, right at the goal, and 30 wake-ups
    // in that time are 3.0 a second.
    std::printf("remote idle at main menu: %.4f s CPU in %.1f s = %.3f%% of one core, %.1f wake-ups/s "
                "(goal < 0.05%%, a few wake-ups/s)\n",
                cpu, wall, 100.0 * cpu / wall, wakes);
  } else {
    std::printf("remote idle: the door did not reach the main menu\n");
  }
  if (caller >= 0) close(caller);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::string remove = std::string("rm -rf '") + directory + "'";
  if (system(remove.c_str()) != 0) std::printf("could not remove %s\n", directory);
}

// The door's side of the line in a child: the serial driver on the emulated UART, echoing each
// key as the line editor does; 'T' sends the screens, 'Q' ends. `utf8`: the caller's line
// translates to UTF-8; `box`: the screens are half box drawing.
[[noreturn]] void DriverEcho(int fd, bool utf8 = false, bool box = false) {
  std::string setting = "QUIZLORD_COM1=fd:" + std::to_string(fd);
  // The environment now points into this local string, as it does for the next setting. That holds
  // because the function ends in std::exit and never returns, so neither string is destroyed.
  putenv(setting.data());
  std::string utf8_setting = std::string("QUIZLORD_COM1_UTF8=") + (utf8 ? "on" : "off");
  putenv(utf8_setting.data());
  platform::InstallSignalHandlers();
  Door().BaudRate = 38400;
  Door().ComPort = 1;
  ComOpen(1);
  ComSetParams(38400, 8, 0, 1);
  char screen[kScreenBytes];
  // Gives the bytes 20h to 79h, so no screen byte can be mistaken for the closing EOT.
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
      for (int n = 0; n < kScreens; ++n) {
        for (char b : screen) ComSendChar(static_cast<std::uint8_t>(b));
      }
      // Marks the end for a reader that cannot know the length beforehand, as with UTF-8, where
      // the byte count grows in translation.
      ComSendChar('\x04');
    } else {
      ComSendChar(static_cast<std::uint8_t>(ch));
    }
  }
  ComClose();
  std::exit(0);
}

// A stream may deliver fewer bytes than asked for, so this reads on until `count` have come. False
// means the other end closed or failed, with `bytes` perhaps partly filled.
bool ReadExactly(int fd, char* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, bytes + got, count - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void DriverFigures() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    close(pair[0]);
    DriverEcho(pair[1]);
  }
  // The parent must give up its copy of the child's end, or a read would block forever instead of
  // seeing end of file if the child died.
  close(pair[1]);
  int caller = pair[0];

  std::vector<double> trips;
  char echo = 0;
  for (int i = 0; i < 2000; ++i) {
    // Keys run from 'a' to 't' in lower case, so none is taken for the 'T' or 'Q' command.
    char key = static_cast<char>('a' + i % 20);
    double start = Now();
    // A lost or wrong echo ends the sampling but keeps the trips so far; the printed key count
    // shows how many there were.
    if (write(caller, &key, 1) != 1 || !ReadExactly(caller, &echo, 1) || echo != key) break;
    trips.push_back((Now() - start) * 1000.0);
  }
  std::sort(trips.begin(), trips.end());
  if (!trips.empty()) {
    // With all 2000 trips, the sorted entries at index 1000 and 1900 are printed. Both indexes
    // stay below the size for any count above zero.
    std::printf("key to echo through the driver (%zu keys): median %.3f ms, 95th %.3f ms (goal median < 2 ms)\n",
                trips.size(), trips[trips.size() / 2], trips[trips.size() * 95 / 100]);
  }

  // One byte more than the screens, for the EOT: 256 x 4000 + 1 = 1,024,001. Leaving it unread
  // would put it in front of any later reply.
  std::vector<char> screens(static_cast<std::size_t>(kScreens) * kScreenBytes + 1);
  double start = Now();
  if (write(caller, "T", 1) == 1 && ReadExactly(caller, screens.data(), screens.size())) {
    double seconds = Now() - start;
    std::printf("full screens out through the driver: %d x %d bytes in %.3f s = %.2f MB/s (goal >= 1 MB/s)\n",
                kScreens, kScreenBytes, seconds, static_cast<double>(screens.size()) / seconds / 1e6);
  }
  if (write(caller, "Q", 1) != 1) std::printf("the echo child is gone\n");
  waitpid(pid, nullptr, 0);
  close(caller);
}

// Sends the screens of half box drawing to a code page 437 caller and to a UTF-8 one (whose
// line carries two or three bytes for each box character) and compares the times.
void Utf8Figures() {
  double seconds[2] = {0, 0};
  std::size_t bytes[2] = {0, 0};
  // Each character set gets its own child and socket pair, because the driver takes the setting
  // from the environment before it opens the port.
  for (int utf8 = 0; utf8 < 2; ++utf8) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    std::fflush(stdout);  // the child must not print what is buffered again
    pid_t pid = fork();
    if (pid == 0) {
      close(pair[0]);
      DriverEcho(pair[1], utf8 == 1, true);
    }
    close(pair[1]);
    int caller = pair[0];
    double start = Now();
    if (write(caller, "T", 1) != 1) return;
    char buffer[65536];
    for (;;) {
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes[utf8] += static_cast<std::size_t>(n);
      // Checking only the last byte of each read is enough, since the child sends nothing after
      // the EOT until it gets another command.
      if (buffer[n - 1] == '\x04') break;
    }
    seconds[utf8] = Now() - start;
    if (write(caller, "Q", 1) != 1) std::printf("the echo child is gone\n");
    waitpid(pid, nullptr, 0);
    close(caller);
  }
  std::printf("screens of half box drawing, %d x %d characters: code page 437 %.3f s (%zu bytes), "
              "UTF-8 %.3f s (%zu bytes), %.2f times (goal <= 2)\n",
              kScreens, kScreenBytes, seconds[0], bytes[0], seconds[1], bytes[1], seconds[1] / seconds[0]);
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  // Runs while nothing has been printed yet: its child leaves through std::exit, which would print
  // inherited buffered output a second time.
  DriverFigures();
  Utf8Figures();
  IdleRemoteSession();
  return 0;
}
