// The real door for the benchmarks: a game directory with a known set of questions and any
// number of players, and one door process with the sysop's view on a pseudo-terminal and the
// caller's line on a socket (or, for a local session, no line at all).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <optional>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/tcp_line.h"

namespace bench {

// The main menu's last bytes on the caller's line: its version number, then the colour 0 on 0.
inline const std::string kMenuEnd = "2.00\x1b[0;30;40m";

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void PutField(std::string& record, std::size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

inline void PutLittleEndian(std::string& record, std::size_t offset, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string QuestionRecord(const std::string& question, const std::string& clues,
                                  const std::string& answer) {
  std::string record(234, '\0');
  PutField(record, 0, "Bench");
  PutField(record, 21, question);
  PutField(record, 92, clues);
  PutField(record, 163, answer);
  return record;
}

inline std::string PlayerRecord(const std::string& name, std::int32_t score) {
  std::string record(40, '\0');
  PutField(record, 0, name);
  PutLittleEndian(record, 26, 1, 2);
  PutLittleEndian(record, 28, 1, 2);
  PutLittleEndian(record, 30, 2026, 2);
  PutLittleEndian(record, 32, score, 4);
  PutLittleEndian(record, 36, 1, 2);
  return record;
}

// A fresh temporary directory; empty on failure.
inline std::string MakeDirectory(const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

inline void RemoveDirectory(const std::string& directory) {
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

// A game directory whose turn asks "Capital of France?" (b), "Water is wet." (t) and "Who wrote
// Hamlet?" (shakespeare), with `players` players in user.dat, sorted by score.
inline void WriteGameDirectory(const std::string& directory, int players) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  WriteFile(directory + "/DOOR.CFG", "GAP\r\n.\\\r\nBench BBS\r\nSam Sysop\r\n0\r\n");
  WriteFile(directory + "/options.cfg", "0\r\nY\r\n\r\ntopten.ans\r\ntopten.asc\r\ntopten.bbs\r\n\r\n2\r\n");
  // Checked today already, so the start-up check of the game's end does nothing.
  WriteFile(directory + "/history.dat", "NOBODY\r\n0\r\nNOBODY\r\n0\r\n" + std::to_string(local.tm_mon + 1) +
                                            "\r\n" + std::to_string(local.tm_mday) + "\r\n");
  WriteFile(directory + "/mques.dat", QuestionRecord("Capital of France?", "a) Berlin  b) Paris", "b"));
  WriteFile(directory + "/tques.dat", QuestionRecord("Water is wet.", "T or F", "T"));
  WriteFile(directory + "/fques.dat", QuestionRecord("Who wrote Hamlet?", "***********", "Shakespeare"));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(players) * 40);
  for (int i = 0; i < players; ++i) {
    char name[26];
    std::snprintf(name, sizeof name, "PLAYER %07d", i);
    bytes += PlayerRecord(name, (players - i) * 10);
  }
  WriteFile(directory + "/user.dat", bytes);
}

inline bool WriteAll(int fd, const char* bytes, std::size_t count, std::size_t block) {
  for (std::size_t done = 0; done < count;) {
    ssize_t n = write(fd, bytes + done, std::min(block, count - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The least a crash-safe save of user.dat costs: read it, write a new file in large blocks, one
// fsync, rename it over the previous copy, one fsync of the directory. Works on a copy
// (floor.dat) so the game's file is left alone. Milliseconds, or -1.
inline double SaveFloorMs(const std::string& directory, std::vector<char>& buffer) {
  constexpr std::size_t kBlock = 1 << 20;
  std::string source = directory + "/user.dat", temporary = directory + "/floor.tmp",
              target = directory + "/floor.dat";
  double start = Now();
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat info {};
  fstat(in, &info);
  buffer.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  ssize_t n = 0;
  while (got < buffer.size() && (n = read(in, buffer.data() + got, std::min(kBlock, buffer.size() - got))) > 0)
    got += static_cast<std::size_t>(n);
  close(in);
  int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  bool ok = got == buffer.size() && WriteAll(out, buffer.data(), got, kBlock) && fsync(out) == 0;
  ok = close(out) == 0 && ok;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && folder >= 0 && fsync(folder) == 0;
  if (folder >= 0) close(folder);
  return ok ? (Now() - start) * 1000.0 : -1;
}

// DOOR.SYS for a remote caller on COM1: port, speed, node, the caller's name (line 10),
// security level (15), minutes left (19) and ANSI (20).
inline void WriteDoorSys(const std::string& directory, const std::string& caller) {
  WriteFile(directory + "/DOOR.SYS",
            testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, "1"}, {10, caller},
                                          {15, "10"}, {19, "60"}, {20, "GR"}},
                                         52, "0"));
}

// A listening loopback TCP socket on a free port (in `port`); -1 when none can be made.
inline int ListenLoopback(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

// The next caller of `listener`, with Nagle's delay off so that every write leaves at once.
inline int AcceptLoopback(int listener) {
  int caller = accept(listener, nullptr, nullptr);
  int one = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return caller;
}

inline int ConnectLoopback(int port) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    close(fd);
    usleep(10000);
  }
  return -1;
}

// One door process. The bench reads only when something arrives, so it does not wake the door.
class DoorProcess {
 public:
  // kStdioTcp: the caller's loopback TCP line on the door's standard input and output, so the
  // door runs headless (no sysop's terminal; its messages to standard error are dropped).
  enum class Line { kLocal, kSocketPair, kLoopbackTcp, kStdioTcp };

  // A command the door is started under (e.g. strace and its options), when Start names none.
  void RunUnder(const std::vector<std::string>& wrapper) { wrapper_ = wrapper; }

  // Starts the door in `directory` with `config` (and /L for a local session); `env` entries
  // ("NAME=value") are added to its environment. `launcher`, when given, is a program and its
  // arguments that run the door (as "strace -o FILE").
  bool Start(const std::string& directory, Line line, const std::vector<std::string>& env = {},
             const std::string& config = "DOOR.CFG", const std::vector<std::string>& launcher = {}) {
    int pair[2] = {-1, -1};
    if (line == Line::kSocketPair && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    if (line == Line::kLoopbackTcp || line == Line::kStdioTcp) {
      tcp_.emplace();  // the caller's connection, made before the door starts
      if (!tcp_->ok()) return false;
    }
    const std::string tcp_setting = tcp_ ? tcp_->Setting() : "";
    winsize size{25, 80, 0, 0};
    pid_ = line == Line::kStdioTcp ? fork() : forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(directory.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      if (line == Line::kStdioTcp) {
        dup2(tcp_->door(), 0);
        dup2(tcp_->door(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("QUIZLORD_COM1", "stdio", 1);
      } else if (line == Line::kSocketPair) {
        dup2(pair[1], 3);
        setenv("QUIZLORD_COM1", "fd:3", 1);
      } else if (line == Line::kLoopbackTcp) {
        putenv(const_cast<char*>(tcp_setting.c_str()));
      }
      for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
      std::vector<const char*> argv;
      for (const std::string& word : launcher.empty() ? wrapper_ : launcher) argv.push_back(word.c_str());
      argv.push_back(QUIZLORD_BINARY);
      argv.push_back(config.c_str());
      if (line == Line::kLocal) argv.push_back("/L");
      argv.push_back(nullptr);
      execvp(argv[0], const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    if (terminal_ >= 0) fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
    if (line == Line::kSocketPair) {
      close(pair[1]);
      line_ = pair[0];
    } else if (tcp_) {
      tcp_->CloseDoorEnd();
      line_ = tcp_->TakeCaller();
    }
    return true;
  }

  // Takes `line`, a connection made elsewhere (to a server that starts the door on it), as the
  // caller's line: Stop then only hangs up, the door being the server's.
  void Attach(int line) { line_ = line; }

  pid_t pid() const { return pid_; }
  int line_fd() const { return line_; }
  int terminal_fd() const { return terminal_; }  // non-blocking; -1 when headless
  // What the caller received (the sysop's terminal for a local session).
  std::string& received() { return received_; }

  // Reads until `text` shows up in what was received after `from`, or `timeout` seconds pass.
  bool WaitFor(const std::string& text, double timeout, std::size_t from = 0) {
    double until = Now() + timeout;
    while (received_.find(text, from) == std::string::npos) {
      double left = until - Now();
      if (left <= 0 || ReadSome(left) < 0) return false;
    }
    return true;
  }

  // Waits at most `seconds` for bytes, and takes what has come: returns as soon as any did.
  // False once the door's side is gone.
  bool WaitForBytes(double seconds) { return ReadSome(seconds) >= 0; }

  // Takes whatever arrives for `seconds`, sleeping in between.
  void Drain(double seconds) {
    double until = Now() + seconds;
    for (double left = seconds; left > 0; left = until - Now()) {
      if (ReadSome(left) < 0) {
        usleep(static_cast<useconds_t>(left * 1e6));  // the door's side is gone: nothing more comes
        return;
      }
    }
  }

  void Type(const std::string& keys) {
    int fd = line_ >= 0 ? line_ : terminal_;
    if (write(fd, keys.data(), keys.size()) < 0) std::perror("write");
  }

  // Ends the door (SIGTERM unless it has ended already) and closes its side of things.
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (line_ >= 0) close(line_);
    if (terminal_ >= 0) close(terminal_);
    line_ = terminal_ = -1;
  }

  // Waits for the door to end by itself; its exit status (-1 on a signal or time-out).
  int WaitForExit(double timeout) {
    double until = Now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Now() >= until) return -1;
      Drain(0.02);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~DoorProcess() { Stop(); }

 private:
  // One wait for bytes on the line or the sysop's terminal (both drained): 1 when some came, 0
  // when none came within `seconds`, -1 when the door's side is gone.
  int ReadSome(double seconds) {
    pollfd fds[2] = {{terminal_, POLLIN, 0}, {line_, POLLIN, 0}};
    int count = line_ >= 0 ? 2 : 1;
    if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(seconds * 1000) + 1) <= 0) return 0;
    char buffer[65536];
    bool got = false;
    ssize_t n;
    while ((n = read(terminal_, buffer, sizeof buffer)) > 0) {
      if (line_ < 0) received_.append(buffer, static_cast<std::size_t>(n));
      got = true;
    }
    if (line_ >= 0) {
      while ((n = recv(line_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
        got = true;
      }
    }
    return got ? 1 : -1;
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  int line_ = -1;
  std::optional<testing_support::TcpLine> tcp_;
  std::string received_;
  std::vector<std::string> wrapper_;
};

}  // namespace bench
