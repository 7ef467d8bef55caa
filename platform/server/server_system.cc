#include "platform/server/server_system.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

bool SameSocket(int a, int b) {
  struct stat sa{};
  struct stat sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISSOCK(sa.st_mode) && sa.st_ino == sb.st_ino &&
         sa.st_dev == sb.st_dev;
}

int WaitMs(std::uint64_t deadline_ms) {
  const std::uint64_t now = MonotonicMs();
  return now >= deadline_ms ? 0 : static_cast<int>(deadline_ms - now);
}

// Waits for `events` on `fd` (or its end) until `deadline_ms`; false when the time ran out.
bool WaitForEvent(int fd, short events, std::uint64_t deadline_ms) {
  for (;;) {
    pollfd pfd{fd, events, 0};
    const int ready = poll(&pfd, 1, WaitMs(deadline_ms));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

}  // namespace

std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

std::string PeerAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "local";
  char host[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  return "local";
}

long PeekWithin(int fd, std::uint8_t* bytes, std::size_t max, std::uint64_t deadline_ms) {
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, WaitMs(deadline_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    const ssize_t got = recv(fd, bytes, max, MSG_PEEK | MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got < 0 ? 0 : got;
  }
}

bool WaitToWrite(int fd, std::uint64_t deadline_ms) { return WaitForEvent(fd, POLLOUT, deadline_ms); }

bool WaitToRead(int fd, std::uint64_t deadline_ms) { return WaitForEvent(fd, POLLIN, deadline_ms); }

void Discard(int fd, std::size_t count) {
  std::uint8_t buffer[512];
  while (count > 0) {
    const ssize_t got = recv(fd, buffer, count < sizeof buffer ? count : sizeof buffer, MSG_DONTWAIT);
    if (got <= 0) return;
    count -= static_cast<std::size_t>(got);
  }
}

bool SendAll(int fd, std::string_view bytes) {
  const std::uint64_t deadline = MonotonicMs() + 10000;
  while (!bytes.empty()) {
    const ssize_t put = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd pfd{fd, POLLOUT, 0};
    if (poll(&pfd, 1, WaitMs(deadline)) == 0) return false;
  }
  return true;
}

void FinishConnection(int fd) {
  shutdown(fd, SHUT_WR);
  // Until the peer closes, or is quiet for a moment (a client that waits for the close), and
  // no longer than a second however much it sends.
  const std::uint64_t deadline = MonotonicMs() + 1000;
  std::uint8_t buffer[4096];
  for (;;) {
    const std::uint64_t quiet = MonotonicMs() + 100;
    if (!WaitToRead(fd, quiet < deadline ? quiet : deadline)) return;
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

bool MakePrivateDirectories(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int HoldLock(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WritePrivateFile(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = true;
  while (!text.empty() && written) {
    const ssize_t put = write(fd, text.data(), text.size());
    written = put > 0;
    if (written) text.remove_prefix(static_cast<std::size_t>(put));
  }
  written = close(fd) == 0 && written;
  return written && rename(temporary.c_str(), path.c_str()) == 0;
}

namespace {

bool ReadFd(int fd, std::string& text, std::size_t max) {
  text.clear();
  char buffer[4096];
  for (;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (text.size() + static_cast<std::size_t>(got) > max) return false;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& text, std::size_t max) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadFd(fd, text, max);
  close(fd);
  return read;
}

LockedTextFile::~LockedTextFile() {
  if (fd_ >= 0) close(fd_);
}

bool LockedTextFile::Open(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  fchmod(fd_, 0600);  // a file made by hand with wider rights is narrowed
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool LockedTextFile::ReadAll(std::string& text, std::size_t max) { return fd_ >= 0 && ReadFd(fd_, text, max); }

bool LockedTextFile::Append(std::string_view line) {
  if (fd_ < 0) return false;
  while (!line.empty()) {
    const ssize_t put = write(fd_, line.data(), line.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    line.remove_prefix(static_cast<std::size_t>(put));
  }
  return fsync(fd_) == 0;
}

std::string HashPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // No prefix: libcrypt's default, the strongest method it offers; the salt from the system's
  // random source.
  if (crypt_gensalt_rn(nullptr, 0, nullptr, 0, salt, sizeof salt) == nullptr) return {};
  crypt_data data{};
  const std::string text(password);
  const char* hash = crypt_rn(text.c_str(), salt, &data, sizeof data);
  if (hash == nullptr || hash[0] == '*') return {};
  return hash;
}

bool PasswordMatches(std::string_view password, const std::string& hash) {
  if (hash.empty() || hash[0] == '*') return false;
  crypt_data data{};
  const std::string text(password);
  const char* computed = crypt_rn(text.c_str(), hash.c_str(), &data, sizeof data);
  if (computed == nullptr) return false;
  const std::size_t length = std::strlen(computed);
  if (length != hash.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(computed[i] ^ hash[i]);
  return difference == 0;
}

namespace {

bool log_to_syslog = false;

}  // namespace

void StartLog() {
  log_to_syslog = SameSocket(2, kConnectionFd);
  if (log_to_syslog) openlog("quizlord-server", LOG_PID, LOG_DAEMON);
}

void LogLine(std::string_view text) {
  if (log_to_syslog) {
    syslog(LOG_INFO | LOG_DAEMON, "%.*s", static_cast<int>(text.size()), text.data());
    return;
  }
  std::string line(text);
  line.push_back('\n');
  if (write(2, line.data(), line.size()) < 0) {
    // Nowhere else to tell.
  }
}

std::string OwnDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string own(path, static_cast<std::size_t>(length));
  const std::size_t slash = own.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : own.substr(0, slash);
}

int DetachConnection() {
  const int line = fcntl(kConnectionFd, F_DUPFD, 10);
  if (line < 0) return -1;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return -1;
  dup2(null, 0);
  dup2(null, 1);
  // Standard error that was the connection (as inetd gives it) is no log: the log goes to
  // syslog then (LogLine), and the connection must be the door's alone.
  if (SameSocket(2, line)) dup2(null, 2);
  close(null);
  return line;
}

namespace {

volatile sig_atomic_t door_pid = 0;

void PassSignal(int signal_number) {
  if (door_pid > 0) kill(door_pid, signal_number);
}

// The end line's text after ": ended: ", kept while the door's lines pass through.
void NoteEnding(std::string_view line, std::string& ending) {
  static constexpr std::string_view kEnded = ": ended: ";
  const std::size_t at = line.rfind(kEnded);
  if (line.substr(0, 9) == "quizlord:" && at != std::string_view::npos) ending = line.substr(at + kEnded.size());
}

std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return std::string("signal SIG") + (name != nullptr ? name : std::to_string(WTERMSIG(status)).c_str());
  }
  return "ended";
}

}  // namespace

bool RunDoor(const DoorStart& start, std::string& ending) {
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) return false;
  std::vector<std::string> arguments{start.program};
  arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  environment.insert(environment.end(), start.environment.begin(), start.environment.end());
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  struct sigaction pass{};
  pass.sa_handler = PassSignal;
  sigemptyset(&pass.sa_mask);
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal_number, &pass, nullptr);

  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) signal(signal_number, SIG_DFL);
    dup2(errors[1], 2);
    if (chdir(start.directory.c_str()) != 0) {
      std::fprintf(stderr, "quizlord-server: cannot enter %s: %s\n", start.directory.c_str(), std::strerror(errno));
      _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    std::fprintf(stderr, "quizlord-server: cannot start %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  door_pid = pid;
  close(errors[1]);
  if (start.line_fd >= 0) close(start.line_fd);

  std::string pending;
  char buffer[1024];
  for (;;) {
    const ssize_t got = read(errors[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos || pending.size() > 4096;) {
      const std::size_t cut = end == std::string::npos ? pending.size() : end;
      std::string line = pending.substr(0, cut);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, cut == pending.size() ? cut : cut + 1);
      NoteEnding(line, ending);
      if (!line.empty()) LogLine(line);
    }
  }
  if (!pending.empty()) {
    NoteEnding(pending, ending);
    LogLine(pending);
  }
  close(errors[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  door_pid = 0;
  if (ending.empty()) ending = StatusText(status);
  return true;
}

}  // namespace platform
