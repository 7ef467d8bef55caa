#include "platform/line/serial_wire.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"
#include "platform/line/caller_line.h"
#include "platform/local/display.h"
#include "platform/local/local_terminal.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

// Modem lines and the hang-up state are asked of the kernel at most once per millisecond of the
// clock, so that a UART register read in a send loop does not cost a system call per byte.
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

bool IsSocket(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsPipe(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

void MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

speed_t SpeedCode(std::uint16_t divisor) {
  std::uint32_t bps = 115200u / (divisor == 0 ? 1u : divisor);
  speed_t code = B50;
  for (const SpeedEntry& entry : kSpeeds) {
    if (entry.bps <= bps) code = entry.code;
  }
  return code;
}

FdWire g_fd_wires[4];
NullWire g_null_wires[4];

SerialWire* OpenWireOfSetting(int port_number);

}  // namespace

FdWire::~FdWire() {
  if (in_fd_ > 2) close(in_fd_);
  if (out_fd_ > 2 && out_fd_ != in_fd_) close(out_fd_);
}

void FdWire::Open(int in_fd, int out_fd, Kind kind, bool telnet) {
  // Before anything is changed: a descriptor shared with the BBS gets its flags (and a terminal
  // its modes) back at the end.
  KeepLineModes(in_fd, out_fd);
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  kind_ = kind;
  telnet_ = telnet;
  if (telnet_) telnet_protocol_.Start();  // the greeting waits in the replies
  enter_filter_.Reset();
  utf8_ = false;
  owed_count_ = 0;
  hung_up_ = false;
  carrier_ = true;
  is_socket_ = IsSocket(in_fd);
  if (is_socket_) {
    int one = 1;
    setsockopt(in_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly off TCP
  } else {
    MakeNonBlocking(in_fd);
    if (out_fd != in_fd) MakeNonBlocking(out_fd);
  }
  if (kind_ == Kind::kDevice) {
    int lines = 0;
    modem_lines_ = ioctl(in_fd_, TIOCMGET, &lines) == 0;
    ApplyTermios();
    RefreshModemLines();
  }
}

void FdWire::ApplyTermios() {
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

std::size_t FdWire::Read(std::uint8_t* bytes, std::size_t max) {
  if (in_fd_ < 0 || hung_up_ || max == 0) return 0;
  for (;;) {
    ssize_t got = is_socket_ ? recv(in_fd_, bytes, max, MSG_DONTWAIT) : read(in_fd_, bytes, max);
    if (got > 0) {
      std::size_t count = static_cast<std::size_t>(got);
      // A caller who typed and hung up at once: the end of the line is seen with the keys.
      if (count < max) NoticeEnd();
      if (telnet_) {
        count = telnet_protocol_.Receive(bytes, count);
        FlushOwed();  // the replies the client's negotiation asked for
      } else {
        count = enter_filter_.Receive(bytes, count);
      }
      if (utf8_) count = utf8_decoder_.Decode(bytes, count);
      return count;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // A terminal line in non-canonical mode reads 0 bytes while none has come; its hang-up shows
    // as an error or in poll (RefreshModemLines), never as an empty read.
    if (got == 0 && kind_ == Kind::kDevice) return 0;
    hung_up_ = true;  // end of stream, or the line failed (EIO on a hung-up pty)
    carrier_ = false;
    return 0;
  }
}

void FdWire::NoticeEnd() {
  if (!is_socket_) return;
  std::uint8_t peek = 0;
  ssize_t got = recv(in_fd_, &peek, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    hung_up_ = true;
    carrier_ = false;
  }
}

std::size_t FdWire::RawWrite(const std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count && !hung_up_) {
    ssize_t put = is_socket_ ? send(out_fd_, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                             : write(out_fd_, bytes + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put == 0) return done;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return done;
    hung_up_ = true;
    carrier_ = false;
  }
  return hung_up_ ? count : done;
}

void FdWire::SetUtf8(bool on) {
  utf8_ = on;
  utf8_decoder_.Reset();
}

bool FdWire::Holding() const {
  return !hung_up_ && (owed_count_ > 0 || (telnet_ && telnet_protocol_.ReplyCount() > 0));
}

bool FdWire::FlushOwed() {
  if (owed_count_ > 0) {
    std::size_t put = RawWrite(owed_, owed_count_);
    for (std::size_t i = put; i < owed_count_; ++i) owed_[i - put] = owed_[i];
    owed_count_ -= put;
    if (owed_count_ > 0) return false;
  }
  if (telnet_ && telnet_protocol_.ReplyCount() > 0) {
    std::size_t count = telnet_protocol_.ReplyCount();
    std::size_t put = RawWrite(telnet_protocol_.Replies(), count);
    telnet_protocol_.TakeReplies(put);
    if (put < count) return false;
  }
  return true;
}

// The bytes are translated a piece at a time into the owed buffer (a byte above 127 into its
// UTF-8 form for a UTF-8 caller, a 255 doubled for a telnet one; UTF-8 never holds a 255, so it
// needs no telnet escape) and the piece is sent in one write; what the line does not take stays
// owed and goes first next time, the piece counting as taken.
std::size_t FdWire::Write(const std::uint8_t* bytes, std::size_t count) {
  if (out_fd_ < 0 || hung_up_) return count;
  if (!telnet_ && !utf8_) return RawWrite(bytes, count);
  if (!FlushOwed()) return 0;
  std::size_t done = 0;
  while (done < count) {
    while (done < count && owed_count_ + kMaxTranslated <= sizeof owed_) {
      std::uint8_t* out = owed_ + owed_count_;
      owed_count_ += static_cast<std::size_t>(utf8_ ? Utf8FromCp437(bytes[done], out)
                                                    : TelnetProtocol::Escape(bytes[done], out));
      ++done;
    }
    if (!FlushOwed()) break;
  }
  return done;
}

void FdWire::RefreshModemLines() {
  std::uint64_t now = GetClock().CoarseMonotonicMs();
  if (lines_checked_ && now - lines_checked_ms_ < kLineCheckMs) return;
  lines_checked_ = true;
  lines_checked_ms_ = now;
  if (hung_up_ || in_fd_ < 0) return;
  if (modem_lines_) {
    int lines = 0;
    if (ioctl(in_fd_, TIOCMGET, &lines) == 0) {
      carrier_ = (lines & TIOCM_CD) != 0;
      cts_ = (lines & TIOCM_CTS) != 0;
    }
    return;
  }
  if (is_socket_) {
    NoticeEnd();
  } else {
    // A pipe whose writer has gone, or a pty whose other side closed, polls as hung up; a pipe
    // still holding bytes keeps its carrier until they are read.
    pollfd pfd{in_fd_, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      bool data_left = (pfd.revents & POLLIN) && kind_ == Kind::kStream;
      if (!data_left) hung_up_ = true;
    }
  }
  if (hung_up_) carrier_ = false;
}

bool FdWire::Carrier() {
  if (in_fd_ < 0) return false;
  RefreshModemLines();
  return carrier_ && !hung_up_;
}

bool FdWire::ClearToSend() {
  if (!modem_lines_) return true;
  RefreshModemLines();
  return cts_;
}

void FdWire::SetModemControl(bool dtr, bool rts) {
  if (!modem_lines_) return;
  int lines = 0;
  if (ioctl(in_fd_, TIOCMGET, &lines) != 0) return;
  lines = dtr ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
  lines = rts ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
  ioctl(in_fd_, TIOCMSET, &lines);
}

void FdWire::SetDivisor(std::uint16_t divisor) {
  divisor_ = divisor;
  if (kind_ == Kind::kDevice && in_fd_ >= 0) ApplyTermios();
}

void FdWire::SetLineControl(std::uint8_t line_control) {
  line_control_ = line_control & 0x3F;
  if (kind_ == Kind::kDevice && in_fd_ >= 0) ApplyTermios();
}

namespace {

// A terminal (a BBS's pseudo-terminal, a serial device) is put in raw mode; anything else is
// a plain stream.
FdWire::Kind LineKind(int fd) { return isatty(fd) ? FdWire::Kind::kDevice : FdWire::Kind::kStream; }

bool ParseFd(const char* text, int* fd) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *fd = static_cast<int>(value);
  return fcntl(*fd, F_GETFD) >= 0;
}

// Waits for one TCP caller on HOST:PORT ("listen:" and "telnet:"); -1 on failure.
int AcceptOneCaller(const char* text, int port_number) {
  ListenAddress address;
  if (!ParseListenAddress(text, &address)) {
    std::fprintf(stderr, "QUIZLORD_COM%d: expected HOST:PORT with a port 1-65535, got '%s'\n", port_number,
                 text);
    return -1;
  }
  const char* name = address.host;
  char service[8];
  std::snprintf(service, sizeof service, "%d", address.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(name[0] ? name : nullptr, service, &hints, &found);
  if (rc != 0) {
    std::fprintf(stderr, "QUIZLORD_COM%d: %s: %s\n", port_number, text, gai_strerror(rc));
    return -1;
  }
  int listener = -1;
  int error = 0;
  for (addrinfo* ai = found; ai != nullptr && listener < 0; ai = ai->ai_next) {
    listener = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (listener < 0) continue;
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener, ai->ai_addr, ai->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      error = errno;
      close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    std::fprintf(stderr, "QUIZLORD_COM%d: cannot listen on %s: %s\n", port_number, text,
                 std::strerror(error));
    return -1;
  }
  int caller = -1;
  while (caller < 0) {
    if (WaitForDescriptor(listener, false, 200)) caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    CheckSignals();  // SIGTERM while nobody calls ends the program
  }
  close(listener);
  return caller;
}

}  // namespace

bool AnswersAsUtf8(SerialWire& wire, int timeout_ms) {
  auto send = [&wire](const char* text) {
    wire.Write(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
  };
  send(kUtf8Probe);
  CursorReportReader reader;
  int column = -1;
  const std::uint64_t until = GetClock().MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    std::uint8_t bytes[64];
    std::size_t count = wire.Read(bytes, sizeof bytes);
    for (std::size_t i = 0; i < count && column < 0; ++i) {
      if (reader.Feed(bytes[i])) column = reader.column();
    }
    if (column >= 0 || !wire.Carrier()) break;
    const std::uint64_t now = GetClock().MonotonicMs();
    if (now >= until) break;
    if (count == 0) {
      WaitForDescriptor(wire.InputFd(), false, static_cast<int>(until - now) + 1);
      CheckSignals();
    }
  }
  send(kUtf8ProbeErase);
  return IsUtf8Column(column);
}

bool ParseListenAddress(const char* text, ListenAddress* address) {
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr) return false;
  const char* digits = colon + 1;
  long port = 0;
  for (const char* d = digits; *d != '\0'; ++d) {
    if (*d < '0' || *d > '9' || port > 65535) return false;
    port = port * 10 + (*d - '0');
  }
  if (*digits == '\0' || port < 1 || port > 65535) return false;
  const char* host = text;
  std::size_t length = static_cast<std::size_t>(colon - text);
  if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {  // [::1]:PORT
    ++host;
    length -= 2;
  }
  if (length >= sizeof address->host) return false;
  std::memcpy(address->host, host, length);
  address->host[length] = '\0';
  address->port = static_cast<int>(port);
  return true;
}

bool IsSystemConsole(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const std::string_view name = slash != nullptr ? slash + 1 : path;
  FileSystem& files = Files();
  int handle = -1;
  if (files.Open(kActiveConsoles, OpenMode::kRead, handle) != kDosOk) return false;
  char list[256];
  std::size_t size = 0;
  for (std::size_t got = 1; got > 0 && size < sizeof list;) {
    auto* at = reinterpret_cast<std::uint8_t*>(list) + size;
    if (files.Read(handle, -1, at, sizeof list - size, got) != kDosOk) break;
    size += got;
  }
  files.Close(handle);
  std::string_view rest(list, size);
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(" \t\n");
    if (rest.substr(0, end) == name) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

SerialWire* OpenConfiguredWire(int port_number) {
  SerialWire* opened = OpenWireOfSetting(port_number);
  if (port_number < 1 || port_number > 4 || opened != &g_fd_wires[port_number - 1]) return opened;
  FdWire& wire = g_fd_wires[port_number - 1];
  char variable[24];
  std::snprintf(variable, sizeof variable, "QUIZLORD_COM%d_UTF8", port_number);
  const char* text = std::getenv(variable);
  Utf8Setting setting = Utf8Setting::kOff;
  if (text != nullptr && text[0] != '\0' && !ParseUtf8Setting(text, &setting)) {
    std::fprintf(stderr, "%s: expected off, on or auto, got '%s'; off\n", variable, text);
  }
  if (setting == Utf8Setting::kAuto) setting = AnswersAsUtf8(wire) ? Utf8Setting::kOn : Utf8Setting::kOff;
  wire.SetUtf8(setting == Utf8Setting::kOn);
  return &wire;
}

namespace {

// A start-up error as the door writes its own: two beeps, the square and the message.
[[noreturn]] void RefuseSystemConsole(const char* device, const char* variable) {
  char message[160];
  std::snprintf(message, sizeof message,
                "\a\a\xFE ERROR: %s is the console! Set %s to the caller's line.\r\n", device,
                variable);
  WriteLocalMessage(message);
  ProgramExit(0, Ending::kStartupError);
}

// The wire of QUIZLORD_COMn's scheme, not yet with its UTF-8 setting.
SerialWire* OpenWireOfSetting(int port_number) {
  if (port_number < 1 || port_number > 4) return &g_null_wires[0];
  FdWire& wire = g_fd_wires[port_number - 1];
  NullWire* none = &g_null_wires[port_number - 1];
  if (wire.is_open()) return &wire;

  char variable[16];
  std::snprintf(variable, sizeof variable, "QUIZLORD_COM%d", port_number);
  const char* setting = std::getenv(variable);
  char default_device[16];
  if (setting == nullptr || setting[0] == '\0') {
    if (IsSocket(0) || IsPipe(0)) {
      setting = "stdio";
    } else {
      std::snprintf(default_device, sizeof default_device, "/dev/ttyS%d", port_number - 1);
      setting = default_device;
    }
  }

  int inherited = InheritedLine(port_number);
  if (inherited >= 0) {
    if (fcntl(inherited, F_GETFD) < 0) {
      std::fprintf(stderr, "COM%d: descriptor %d, named by the drop file, is not open\n", port_number,
                   inherited);
      return none;
    }
    CloseLocalTerminalOn(inherited);
    // A BBS's telnet connection still carries the client's telnet commands (a window-size
    // report on every resize), which must never reach the game as keys.
    bool telnet = InheritedLineIsTelnet(port_number) && IsSocket(inherited);
    wire.Open(inherited, inherited, LineKind(inherited), telnet);
    if (telnet) wire.TakeOverTelnetSession();
    return &wire;
  }
  if (std::strcmp(setting, "stdio") == 0) {
    wire.Open(0, 1, LineKind(0), false);
    return &wire;
  }
  bool telnet_fd = std::strncmp(setting, "telnet-fd:", 10) == 0;
  if (telnet_fd || std::strncmp(setting, "fd:", 3) == 0) {
    int fd = -1;
    if (!ParseFd(setting + (telnet_fd ? 10 : 3), &fd)) {
      std::fprintf(stderr, "%s: '%s' is not an open descriptor\n", variable, setting);
      return none;
    }
    wire.Open(fd, fd, LineKind(fd), telnet_fd);
    if (telnet_fd) wire.SendTelnetGreeting();
    return &wire;
  }
  bool telnet = std::strncmp(setting, "telnet:", 7) == 0;
  if (telnet || std::strncmp(setting, "listen:", 7) == 0) {
    int fd = AcceptOneCaller(setting + 7, port_number);
    if (fd < 0) return none;
    wire.Open(fd, fd, FdWire::Kind::kStream, telnet);
    if (telnet) wire.SendTelnetGreeting();
    return &wire;
  }
  if (setting == default_device && IsSystemConsole(setting)) RefuseSystemConsole(setting, variable);
  int fd = open(setting, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", variable, setting, std::strerror(errno));
    return none;
  }
  wire.Open(fd, fd, isatty(fd) ? FdWire::Kind::kDevice : FdWire::Kind::kStream, false);
  return &wire;
}

}  // namespace

}  // namespace platform
