// A caller's TCP connection on the loopback address, made by the test itself: it listens on a
// port the system picks (port 0), connects and accepts, and hands the accepted end to the door
// as an inherited descriptor ("QUIZLORD_COM1=fd:N"). No port is chosen first and bound later,
// so no other test or program can take it in between.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class TcpLine {
 public:
  TcpLine() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (listener >= 0) close(listener);
      return;
    }
    caller_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (caller_ >= 0 && connect(caller_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      door_ = accept(listener, nullptr, nullptr);  // inherited by the door: no close-on-exec
      int one = 1;
      setsockopt(caller_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    close(listener);
    if (door_ < 0) HangUp();
  }
  ~TcpLine() {
    HangUp();
    CloseDoorEnd();
  }
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

  bool ok() const { return caller_ >= 0 && door_ >= 0; }
  // The caller's end, kept by the test (-1 once hung up).
  int caller() const { return caller_; }
  // The door's end, for a drop file that names it (-1 once closed).
  int door() const { return door_; }
  // The setting that gives the door its end as COM1 ("telnet-fd" for a telnet caller).
  std::string Setting(const std::string& scheme = "fd") const {
    return "QUIZLORD_COM1=" + scheme + ":" + std::to_string(door_);
  }
  // Closes the test's copy of the door's end once the door runs, so that the caller sees the
  // line close when the door closes it.
  void CloseDoorEnd() {
    if (door_ >= 0) close(door_);
    door_ = -1;
  }
  // Hands the caller's end over to whoever closes it from now on.
  int TakeCaller() {
    int fd = caller_;
    caller_ = -1;
    return fd;
  }
  // Once the door runs with its end: both of the above, the caller's end for the test to keep.
  int HandOver() {
    CloseDoorEnd();
    return TakeCaller();
  }
  void HangUp() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
  }

 private:
  int caller_ = -1;
  int door_ = -1;
};

// Waits up to `timeout_ms` for the caller's end `fd` of a line to have something, then reads all
// there is; sets `closed` once the other end has closed the line.
inline std::string ReadWaiting(int fd, int timeout_ms, bool& closed) {
  pollfd pfd{fd, POLLIN, 0};
  poll(&pfd, 1, timeout_ms);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) closed = true;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace testing_support
