// The wire behind an emulated COM port: the byte stream to the caller and its modem lines. The
// UART model (platform/pc/uart.h) owns the register semantics; a wire only moves bytes and reports
// carrier and CTS. Backends: a serial or pty device, standard input/output, an inherited socket,
// a TCP listener waiting for one caller, and a wire that is not connected to anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/enter_filter.h"
#include "platform/line/telnet_protocol.h"
#include "platform/line/utf8_translation.h"

namespace platform {

class SerialWire {
 public:
  virtual ~SerialWire() = default;
  // Up to `max` bytes that have arrived, without waiting; 0 when none are there.
  virtual std::size_t Read(std::uint8_t* bytes, std::size_t max) = 0;
  // Hands over up to `count` bytes without waiting and returns how many were taken; fewer when
  // the line cannot take more now. A line without carrier takes every byte and drops it.
  virtual std::size_t Write(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual bool Carrier() = 0;
  virtual bool ClearToSend() = 0;
  virtual void SetModemControl(bool dtr, bool rts) = 0;
  // The UART's divisor latch (115200 / divisor bits per second) and line control register.
  virtual void SetDivisor(std::uint16_t divisor) = 0;
  virtual void SetLineControl(std::uint8_t line_control) = 0;
  // Descriptors that become readable / writable for this wire, or -1.
  virtual int InputFd() const = 0;
  virtual int OutputFd() const = 0;
  // Bytes that a layer of the wire (a translation, a protocol's replies) took from Write but the
  // line has not taken yet: Holding says whether there are any, SendHeld hands over what the
  // line takes now, without waiting, and says whether all of them went.
  virtual bool Holding() const { return false; }
  virtual bool SendHeld() { return true; }
  // False when a drop of the carrier is only seen by asking the modem lines (a real serial
  // port), so that waiting for the line's descriptor would not notice it.
  virtual bool CarrierDropWakes() const { return true; }
};

// No line at all: no carrier, CTS up, every byte dropped (so a send never waits for nothing).
class NullWire : public SerialWire {
 public:
  std::size_t Read(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Write(const std::uint8_t*, std::size_t count) override { return count; }
  bool Carrier() override { return false; }
  bool ClearToSend() override { return true; }
  void SetModemControl(bool, bool) override {}
  void SetDivisor(std::uint16_t) override {}
  void SetLineControl(std::uint8_t) override {}
  int InputFd() const override { return -1; }
  int OutputFd() const override { return -1; }
};

// A wire on file descriptors: a socket, a pipe, or a serial / pty device.
class FdWire : public SerialWire {
 public:
  enum class Kind { kStream, kDevice };

  FdWire() = default;
  ~FdWire() override;
  FdWire(const FdWire&) = delete;
  FdWire& operator=(const FdWire&) = delete;

  // Takes over the descriptors (made non-blocking). `telnet`: the peer is a telnet client, so
  // the telnet protocol runs over the stream (platform/line/telnet_protocol.h); otherwise the LF or
  // NUL of a CR LF or CR NUL Enter is dropped (platform/line/enter_filter.h).
  void Open(int in_fd, int out_fd, Kind kind, bool telnet);
  bool is_open() const { return in_fd_ >= 0; }
  // The caller's terminal is UTF-8: output and input are translated (platform/line/utf8_translation.h).
  void SetUtf8(bool on);
  bool utf8() const { return utf8_; }

  std::size_t Read(std::uint8_t* bytes, std::size_t max) override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Carrier() override;
  bool ClearToSend() override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetDivisor(std::uint16_t divisor) override;
  void SetLineControl(std::uint8_t line_control) override;
  int InputFd() const override { return hung_up_ ? -1 : in_fd_; }
  int OutputFd() const override { return hung_up_ ? -1 : out_fd_; }
  bool Holding() const override;
  bool SendHeld() override { return hung_up_ || FlushOwed(); }
  bool CarrierDropWakes() const override { return !modem_lines_ || hung_up_; }

  // Sends the telnet greeting: the server echoes and suppresses go-ahead (character mode).
  void SendTelnetGreeting() { FlushOwed(); }
  // Instead of the greeting: a telnet session the BBS negotiated before it handed the connection
  // over goes on as it stands (the client's later commands are still answered and filtered).
  void TakeOverTelnetSession() { telnet_protocol_.TakeOver(); }

 private:
  std::size_t RawWrite(const std::uint8_t* bytes, std::size_t count);
  // Sends what the layers still owe the line: translated bytes the line has not taken yet, then
  // the telnet replies. False while some of it could not be sent yet.
  bool FlushOwed();
  void RefreshModemLines();
  void NoticeEnd();  // a socket whose peer has gone: carrier down
  void ApplyTermios();

  int in_fd_ = -1;
  int out_fd_ = -1;
  Kind kind_ = Kind::kStream;
  bool is_socket_ = false;
  bool modem_lines_ = false;  // TIOCMGET works (a real serial port, not a pty)
  bool hung_up_ = false;
  bool carrier_ = false;
  bool cts_ = true;
  std::uint64_t lines_checked_ms_ = 0;
  bool lines_checked_ = false;
  std::uint16_t divisor_ = 12;
  std::uint8_t line_control_ = 0x03;
  bool telnet_ = false;
  TelnetProtocol telnet_protocol_;
  EnterFilter enter_filter_;  // the telnet protocol does its work on a telnet line
  bool utf8_ = false;
  Utf8Decoder utf8_decoder_;
  static constexpr std::size_t kMaxTranslated = 3;  // bytes on the line for one byte written
  std::uint8_t owed_[1024] = {};  // translated bytes the line has not taken yet
  std::size_t owed_count_ = 0;
};

// The wire for COMn (1-4) as the environment variable QUIZLORD_COMn says: a device path,
// "stdio", "fd:N", "listen:HOST:PORT" or "telnet:HOST:PORT" (a listener that negotiates
// character mode with a telnet client), or "telnet-fd:N" (an inherited socket whose peer is a
// telnet client, negotiated with as "telnet:" does). Without the variable: "stdio" when standard input is a
// socket or a pipe, else /dev/ttyS0 ... /dev/ttyS3. "listen" and "telnet" wait here for the
// caller to connect. A descriptor given by UseInheritedLine (platform/line/caller_line.h) comes
// before the variable. A terminal line is put in raw mode and its modes are restored at the end.
// A line that cannot be opened gives a NullWire and a message on standard error.
// QUIZLORD_COMn_UTF8 ("off" by default, "on", or "auto": the check of
// platform/line/utf8_translation.h at connect, off when the terminal does not answer within
// kUtf8CheckMs) says whether the caller's terminal is UTF-8. The wires live in static storage.
inline constexpr int kUtf8CheckMs = 3000;
// Without QUIZLORD_COMn, a default device that is the system console (IsSystemConsole) is refused:
// the program ends (code 0) with a start-up error naming the variable.
SerialWire* OpenConfiguredWire(int port_number);

// The check of QUIZLORD_COMn_UTF8=auto on a wire just connected: sends kUtf8Probe, reads the
// caller's cursor report and sends kUtf8ProbeErase. True when the reported column is a UTF-8
// terminal's (IsUtf8Column). No report within `timeout_ms`, a dropped line, or bytes that hold
// no report mean no; the bytes read meanwhile are used up.
bool AnswersAsUtf8(SerialWire& wire, int timeout_ms = kUtf8CheckMs);

// HOST:PORT of "listen:" and "telnet:". HOST is a name or an address ("[::1]" for IPv6, nothing
// for every address); PORT a decimal number 1-65535.
struct ListenAddress {
  char host[256] = {};
  int port = 0;
};
// False when `text` is not HOST:PORT with such a port (a service name is not taken either).
bool ParseListenAddress(const char* text, ListenAddress* address);

// The kernel's list of the consoles it writes to ("tty0 ttyS0"), read through the installed file
// system (platform/files/file_system.h).
inline constexpr char kActiveConsoles[] = "/sys/class/tty/console/active";
// True when the device `path` (/dev/NAME) is among them. On a virtual machine /dev/ttyS0 is
// often the console, which reports a carrier: a session on it would be played out onto the
// machine's console. False when the list cannot be read.
bool IsSystemConsole(const char* path);

}  // namespace platform
