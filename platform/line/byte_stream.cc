#include "platform/line/byte_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/line/caller_line.h"
#include "platform/time/clock.h"

namespace platform {

namespace {

// The line's state is asked of the kernel at most once per millisecond of the clock, so that a
// UART register read in a send loop does not cost a system call per byte.
constexpr std::uint64_t kLineCheckMs = 1;

struct SpeedEntry {
  std::uint32_t bps;
  speed_t code;
};
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

speed_t SpeedCode(std::uint16_t divisor) {
  std::uint32_t bps = 115200u / (divisor == 0 ? 1u : divisor);
  speed_t code = B50;
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.bps <= bps) code = entry.code;
  }
  return code;
}

void MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

StreamKind StreamKindOf(int fd) {
  if (isatty(fd)) return StreamKind::kDevice;
  struct stat st{};
  if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) return StreamKind::kSocket;
  return StreamKind::kPipe;
}

ByteStream::~ByteStream() { Close(); }

void ByteStream::Open(int in_fd, int out_fd) {
  // Before anything is changed: a descriptor shared with the BBS gets its flags (and a terminal
  // its modes) back at the end.
  KeepLineModes(in_fd, out_fd);
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  hung_up_ = false;
  carrier_ = true;
  checked_ = false;
  nothing_to_read_ = false;
  SetUp();
}

void ByteStream::Close() {
  for (int fd : {in_fd_, out_fd_ != in_fd_ ? out_fd_ : -1}) {
    if (fd <= 2) continue;
    ForgetLineModes(fd);
    close(fd);
  }
  in_fd_ = -1;
  out_fd_ = -1;
}

// A read that finds bytes, or finds none yet, has also found the line still there: on a stream
// whose end shows in its reads, the line's state is not asked again in the same millisecond. A
// hang-up right after the bytes is seen at the next look, or by the wait point, for which the
// ended line reads as ready.
std::size_t ByteStream::Read(std::uint8_t* bytes, std::size_t max) {
  if (in_fd_ < 0 || hung_up_ || max == 0) return 0;
  for (;;) {
    std::ptrdiff_t got = ReadSome(bytes, max);
    if (got > 0) {
      if (ReadsShowTheLine()) NoteLineChecked(false);
      return static_cast<std::size_t>(got);
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (ReadsShowTheLine()) NoteLineChecked(true);
      return 0;
    }
    // A terminal line in non-canonical mode reads 0 bytes while none has come; its hang-up shows
    // as an error or in poll (CheckLine), never as an empty read.
    if (got == 0 && !EmptyReadEnds()) return 0;
    HangUp();  // end of stream, or the line failed (EIO on a hung-up pty)
    return 0;
  }
}

std::size_t ByteStream::Write(const std::uint8_t* bytes, std::size_t count) {
  if (out_fd_ < 0) return count;
  std::size_t done = 0;
  while (done < count && !hung_up_) {
    std::ptrdiff_t put = WriteSome(bytes + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put == 0) return done;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return done;
    HangUp();
  }
  return hung_up_ ? count : done;
}

std::ptrdiff_t ByteStream::ReadSome(std::uint8_t* bytes, std::size_t max) { return read(in_fd_, bytes, max); }

std::ptrdiff_t ByteStream::WriteSome(const std::uint8_t* bytes, std::size_t count) {
  return write(out_fd_, bytes, count);
}

bool ByteStream::Carrier() {
  if (in_fd_ < 0) return false;
  if (!checked_ || GetClock().CoarseMonotonicMs() - checked_ms_ >= kLineCheckMs) {
    NoteLineChecked(false);
    if (!hung_up_) CheckLine();
  }
  return carrier_ && !hung_up_;
}

bool ByteStream::NothingToReadAt(std::uint64_t now_ms) const {
  return checked_ && nothing_to_read_ && checked_ms_ == now_ms && !hung_up_;
}

void ByteStream::NoteLineChecked(bool nothing_to_read) {
  checked_ = true;
  checked_ms_ = GetClock().CoarseMonotonicMs();
  nothing_to_read_ = nothing_to_read;
}

void ByteStream::NoteNothingToRead() { nothing_to_read_ = true; }

void ByteStream::HangUp() {
  hung_up_ = true;
  carrier_ = false;
}

void ByteStream::CheckHangUp(bool data_left_counts) {
  // A pipe whose writer has gone, or a pty whose other side closed, polls as hung up.
  pollfd pfd{in_fd_, POLLIN, 0};
  const int ready = poll(&pfd, 1, 0);
  if (ready == 0) NoteNothingToRead();
  if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    bool data_left = data_left_counts && (pfd.revents & POLLIN);
    if (!data_left) HangUp();
  }
}

void SocketStream::SetUp() {
  int one = 1;
  setsockopt(in_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly off TCP
}

std::ptrdiff_t SocketStream::ReadSome(std::uint8_t* bytes, std::size_t max) {
  return recv(in_fd_, bytes, max, MSG_DONTWAIT);
}

std::ptrdiff_t SocketStream::WriteSome(const std::uint8_t* bytes, std::size_t count) {
  return send(out_fd_, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void SocketStream::NoticeEnd() {
  std::uint8_t peek = 0;
  ssize_t got = recv(in_fd_, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) NoteNothingToRead();
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) HangUp();
}

void PipeStream::SetUp() {
  MakeNonBlocking(in_fd_);
  if (out_fd_ != in_fd_) MakeNonBlocking(out_fd_);
}

void DeviceStream::SetUp() {
  MakeNonBlocking(in_fd_);
  if (out_fd_ != in_fd_) MakeNonBlocking(out_fd_);
  int lines = 0;
  modem_lines_ = ioctl(in_fd_, TIOCMGET, &lines) == 0;
  ApplyTermios();
  Carrier();  // a serial port's carrier as its modem lines show it
}

void DeviceStream::ApplyTermios() {
  termios tio{};
  if (tcgetattr(in_fd_, &tio) != 0) return;
  cfmakeraw(&tio);
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_cflag &= ~(HUPCL | CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD);  // HUPCL off: DTR stays up
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  tio.c_cflag |= kSizes[line_control_ & 0x03];
  if (line_control_ & 0x04) tio.c_cflag |= CSTOPB;
  if (line_control_ & 0x08) {
    tio.c_cflag |= PARENB;
    if (!(line_control_ & 0x10)) tio.c_cflag |= PARODD;
  }
  tio.c_cc[VMIN] = 1;  // with O_NONBLOCK an empty line reads as EAGAIN, end of line as 0
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, SpeedCode(divisor_));
  cfsetospeed(&tio, SpeedCode(divisor_));
  tcsetattr(in_fd_, TCSANOW, &tio);
}

void DeviceStream::CheckLine() {
  if (!modem_lines_) {
    CheckHangUp(false);
    return;
  }
  int lines = 0;
  if (ioctl(in_fd_, TIOCMGET, &lines) == 0) {
    carrier_ = (lines & TIOCM_CD) != 0;
    cts_ = (lines & TIOCM_CTS) != 0;
  }
}

bool DeviceStream::ClearToSend() {
  if (!modem_lines_) return true;
  Carrier();
  return cts_;
}

void DeviceStream::SetModemControl(bool dtr, bool rts) {
  if (!modem_lines_) return;
  int lines = 0;
  if (ioctl(in_fd_, TIOCMGET, &lines) != 0) return;
  lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
  lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
  ioctl(in_fd_, TIOCMSET, &lines);
}

void DeviceStream::SetDivisor(std::uint16_t divisor) {
  divisor_ = divisor;
  if (in_fd_ >= 0) ApplyTermios();
}

void DeviceStream::SetLineControl(std::uint8_t line_control) {
  line_control_ = line_control & 0x3F;
  if (in_fd_ >= 0) ApplyTermios();
}

}  // namespace platform
