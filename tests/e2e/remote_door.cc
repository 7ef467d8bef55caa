/*
 * Spawns a program that inherits one end of a loopback TCP connection and plays the caller on the
 * other end. Pump is the one reader of that line: it appends to received_ and clears line_open_
 * when the door closes. The text waits search received_ from mark_ on and move the mark past each
 * match, so a test steps through the output in order. The constructor reports no error itself, so
 * started() has to be checked before the rest is used.
 */
#include "tests/e2e/remote_door.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>

#include "tests/support/tcp_line.h"

namespace e2e {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The door's end of a line is inherited (no close-on-exec): while one node starts, no other
// node's door end may be open, or that node's door would hold it too and its caller would not
// see the line close.
std::mutex start_mutex;

// Never negative, because poll would take that as a wait without end: a deadline 250 ms in the
// past gives 0.
int MillisecondsLeft(steady_clock::time_point until) {
  auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

RemoteDoor::RemoteDoor(const std::string& directory, const std::string& config,
                       const std::vector<std::string>& env, const std::string& error_log,
                       const std::vector<std::string>& launcher, const std::string& binary) {
  std::lock_guard<std::mutex> lock(start_mutex);
  // Declared after the lock, so it is destroyed first, on the early returns too, while other nodes
  // are still kept from starting.
  testing_support::TcpLine line;
  if (!line.ok()) return;

  // Behind a launcher the added settings reach the door alone (a library preloaded into the
  // launcher would belong to another user than the door).
  std::vector<std::string> added = launcher.empty() ? env : std::vector<std::string>{};
  added.push_back(line.Setting());
  std::vector<std::string> variables = DoorEnvironment(added);
  std::vector<char*> envp = ExecList(variables);
  std::vector<std::string> arguments = launcher;
  // With launcher {"/bin/run", "--"} and env {"A=1"} the command becomes /bin/run -- /usr/bin/env
  // A=1 binary config; env sets the variable and then runs the door.
  if (!launcher.empty()) {
    arguments.push_back("/usr/bin/env");
    arguments.insert(arguments.end(), env.begin(), env.end());
  }
  arguments.push_back(binary);
  arguments.push_back(config);
  std::vector<char*> argv = ExecList(arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added, so a relative error_log is resolved inside
  // `directory`.
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, error_log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  pid_t pid = -1;
  // argv[0] is used as a path, with no search through PATH. Failure comes back as the return
  // value, and pid_ then stays -1.
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return;
  pid_ = pid;
  caller_ = line.HandOver();
  // Lets a send on a full line fail with EAGAIN, which Type answers by reading, instead of
  // blocking while the door may itself be stuck sending.
  fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
}

RemoteDoor::~RemoteDoor() {
  HangUp();
  // Without a started process pid_ is -1, and kill(-1) would signal every process the test may
  // reach; the exited_ check spares a pid that may have been reused.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ForgetFakeTime(pid_);
  }
}

bool RemoteDoor::Type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    if (caller_ < 0) return false;
    // MSG_NOSIGNAL turns a send on a closed connection into an error; the default SIGPIPE would
    // end the test process.
    ssize_t n = send(caller_, keys.data() + done, keys.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      if (!Pump(10)) return false;  // the line is full: take what the door sends meanwhile
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool RemoteDoor::WaitFor(const std::string& text, milliseconds timeout) {
  return WaitForAny({text}, timeout) == 0;
}

// The earliest match wins, not the first in the list: for {"name", "menu"} and received "menu
// name" the result is 1. At equal positions the lower index wins, because the comparison is
// strict. With "menu" found at 40 the mark moves to 44, and anything skipped before the match is
// not searched again.
int RemoteDoor::WaitForAny(const std::vector<std::string>& texts, milliseconds timeout) {
  auto until = steady_clock::now() + timeout;
  for (;;) {
    std::size_t first = std::string::npos;
    int found = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::size_t at = received_.find(texts[i], mark_);
      if (at < first) {
        first = at;
        found = static_cast<int>(i);
      }
    }
    if (found >= 0) {
      mark_ = first + texts[static_cast<std::size_t>(found)].size();
      return found;
    }
    // Tested after the search, so text that arrived just before the line closed is still found.
    if (!line_open_ || steady_clock::now() >= until) return -1;
    Pump(MillisecondsLeft(until));
  }
}

// The result tells whether the line is open, not whether bytes came: a timeout returns true.
bool RemoteDoor::Pump(int timeout_ms) {
  if (caller_ < 0 || !line_open_) return false;
  pollfd fd{caller_, POLLIN, 0};
  if (poll(&fd, 1, timeout_ms) <= 0) return true;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      received_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // 0 is the door's orderly close, and an error such as a reset ends the line too; EAGAIN only
    // means that everything waiting has been read.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) line_open_ = false;
    break;
  }
  return line_open_;
}

void RemoteDoor::HangUp() {
  if (caller_ >= 0) close(caller_);
  caller_ = -1;
  // Later waits still search what was received, but return at once instead of waiting for more.
  line_open_ = false;
}

void RemoteDoor::Signal(int signal_number) {
  if (pid_ > 0 && !exited_) kill(pid_, signal_number);
}

int RemoteDoor::WaitForExit(milliseconds timeout) {
  if (exited_) return exit_code_;
  if (pid_ <= 0) return -1;
  auto until = steady_clock::now() + timeout;
  // Sleeps until the process ends (its pidfd becomes readable) or the caller's line has news.
  int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    int status = 0;
    // Looked at before the deadline, so even a zero timeout notices a process that has already
    // ended.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ForgetFakeTime(pid_);
      exited_ = true;
      // A door ended by SIGKILL, signal 9, gives 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (steady_clock::now() >= until) break;
    // poll skips negative descriptors, which covers a missing pidfd and a closed line. A closed
    // line left in the set would stay ready and make the loop spin.
    pollfd fds[2] = {{process, POLLIN, 0}, {caller_ >= 0 && line_open_ ? caller_ : -1, POLLIN, 0}};
    // Without a pidfd (an old kernel), a short sleep between looks.
    int wait_ms = process >= 0 ? MillisecondsLeft(until) : 10;
    // Taking the door's output here keeps it from blocking on a full connection and so never
    // ending.
    if (poll(fds, 2, wait_ms) > 0 && (fds[1].revents & (POLLIN | POLLHUP)) != 0) Pump(0);
  }
  if (process >= 0) close(process);
  return exited_ ? exit_code_ : -1;
}

// For the label "Score: " and the text "Score: \x1b[1;33m42 pts" the loop skips to just after the
// 'm' and reads 42. Spaces are not skipped, so they must be part of the label.
long NumberAfter(const std::string& text, const std::string& label, std::size_t from) {
  std::size_t at = text.find(label, from);
  if (at == std::string::npos) return -1;
  at += label.size();
  while (at < text.size() && text[at] == '\x1b') {
    std::size_t end = text.find_first_of("ABCDHJKfm", at + 1);
    if (end == std::string::npos) return -1;
    at = end + 1;
  }
  long value = -1;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    // The -1 holds until the first digit, which keeps a written 0 apart from no number; "42" goes
    // from -1 to 4 to 42.
    value = (value < 0 ? 0 : value * 10) + (text[at] - '0');
  }
  return value;
}

}  // namespace e2e
