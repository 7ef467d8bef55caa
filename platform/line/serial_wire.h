// The wire behind an emulated COM port: the byte stream to the caller and its modem lines. The
// UART model (platform/pc/uart.h) owns the register semantics; a wire only moves bytes and reports
// carrier and CTS. A caller's line is a stack: a byte stream of its descriptors' kind
// (platform/line/byte_stream.h) with layers over it (platform/line/line_layer.h): the telnet
// protocol or the Enter filter, and the UTF-8 translation on top. A wire that is not connected
// to anything is a NullWire.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/byte_stream.h"
#include "platform/line/enter_filter.h"
#include "platform/line/line_layer.h"
#include "platform/line/rlogin_protocol.h"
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
  // True when the line was looked at in the coarse millisecond `now_ms` (a read, or the
  // carrier's check) and had nothing to read, so that reading it again then would find nothing.
  virtual bool NothingToReadAt(std::uint64_t /*now_ms*/) const { return false; }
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

// A wire on file descriptors: the stream of their kind with the layers put over it. Received
// bytes pass up through the layers in the order they were pushed; written bytes are encoded by
// each layer from the top down into the bytes owed to the line, which go out in one write per
// piece; what the line does not take stays owed and goes first next time, the piece counting as
// taken. The layers' replies go after the bytes owed.
class FdWire : public SerialWire {
 public:
  // A protocol, the Enter filter and UTF-8 (an RLogin line has all three).
  static constexpr int kMaxLayers = 3;

  // Takes over the descriptors, as a stream of their kind (StreamKindOf), with no layers; a
  // stream open before is closed.
  void Open(int in_fd, int out_fd);
  bool is_open() const { return stream_ != nullptr && stream_->is_open(); }
  // Puts `layer` on top of the others; it must outlive the wire. Passing kMaxLayers is a fault
  // of the program (ProgramFault).
  void PushLayer(LineLayer& layer);
  // Takes `layer` out of the stack, if it is there; the bytes already owed stay owed.
  void RemoveLayer(LineLayer& layer);
  bool HasLayer(const LineLayer& layer) const;

  std::size_t Read(std::uint8_t* bytes, std::size_t max) override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Carrier() override { return stream_ != nullptr && stream_->Carrier(); }
  bool ClearToSend() override { return stream_ == nullptr || stream_->ClearToSend(); }
  void SetModemControl(bool dtr, bool rts) override;
  void SetDivisor(std::uint16_t divisor) override;
  void SetLineControl(std::uint8_t line_control) override;
  int InputFd() const override { return stream_ != nullptr ? stream_->InputFd() : -1; }
  int OutputFd() const override { return stream_ != nullptr ? stream_->OutputFd() : -1; }
  bool Holding() const override;
  bool SendHeld() override { return stream_ == nullptr || stream_->hung_up() || FlushOwed(); }
  bool CarrierDropWakes() const override { return stream_ == nullptr || stream_->CarrierDropWakes(); }
  // A layer gives out received bytes only as the stream reads some, so the stream's answer is
  // the wire's.
  bool NothingToReadAt(std::uint64_t now_ms) const override {
    return stream_ != nullptr && stream_->NothingToReadAt(now_ms);
  }

 private:
  // Sends what the layers still owe the line: encoded bytes the line has not taken yet, then
  // the layers' replies. False while some of it could not be sent yet.
  bool FlushOwed();
  // The bytes on the line for one byte written, through every layer from the top.
  int Encode(std::uint8_t byte, std::uint8_t* out) const;
  void LayersChanged();

  // The most bytes on the line for one byte written: kMaxLayers layers that all encode.
  static constexpr int kMaxOnLine = LineLayer::kMaxEncoded * LineLayer::kMaxEncoded * LineLayer::kMaxEncoded;
  static_assert(kMaxLayers == 3, "kMaxOnLine counts three layers");

  SocketStream socket_;
  DeviceStream device_;
  PipeStream pipe_;
  ByteStream* stream_ = nullptr;
  LineLayer* layers_[kMaxLayers] = {};  // from the stream up
  int layer_count_ = 0;
  bool encodes_ = false;     // some layer changes the bytes written
  int max_encoded_ = 1;      // the most bytes on the line for one byte written
  std::uint8_t owed_[1024] = {};  // encoded bytes the line has not taken yet
  std::size_t owed_count_ = 0;
};

// A caller's line with the layers it may have, kept together (the configured ports' lines live
// in static storage).
struct LineStack {
  FdWire wire;
  TelnetProtocol telnet;
  EnterFilter enter_filter;
  RloginProtocol rlogin;
  Utf8Translation utf8;
};

// How a scheme's line speaks: a plain byte stream, whose Enter the Enter filter makes one key;
// telnet with a client, greeted with the door's options; or telnet that goes on with a session
// the BBS negotiated before it handed the connection over (the client's later commands are
// still answered and filtered); or an RLogin connection whose handshake is done (the client's
// window sizes are taken out, then Enter filtered as on a raw line).
enum class LineProtocol { kRaw, kTelnet, kTelnetTakenOver, kRlogin };

// A line's descriptors as a scheme finds or makes them.
struct LineRequest {
  int port_number = 0;
  const char* variable = "";  // QUIZLORD_COMn, for messages
  const char* setting = "";   // the whole setting
  const char* rest = "";      // the setting after the scheme's prefix
  bool defaulted = false;     // the setting is the default device, not the variable's
};
struct LineDescriptors {
  int in_fd = -1;
  int out_fd = -1;
};

// One scheme of QUIZLORD_COMn: a setting is the scheme's when it equals `prefix` (a prefix
// without ':') or starts with it (one ending in ':'); the empty prefix, last, takes any setting
// as a device path. `open` finds or makes the descriptors, false with a message on standard
// error when it cannot.
// `problem` says what is wrong with the setting without opening the line (nullptr: nothing).
struct LineScheme {
  const char* prefix;
  bool (*open)(const LineRequest& request, LineDescriptors* descriptors);
  const char* (*problem)(const LineRequest& request);
  LineProtocol protocol;
};
// The table's scheme for `setting`.
const LineScheme& FindLineScheme(const char* setting);

// Opens `line`'s wire on the descriptors and stacks the protocol's layer over the stream (a
// telnet greeting is sent at once). The UTF-8 layer comes after, by ApplyUtf8Setting.
void ComposeLine(LineStack& line, int in_fd, int out_fd, LineProtocol protocol);
// Puts the UTF-8 layer on top of `line`'s stack or takes it off: kAuto asks the caller's
// terminal (AnswersAsUtf8, platform/line/utf8_probe.h).
void ApplyUtf8Setting(LineStack& line, Utf8Setting utf8);

// The wire for COMn (1 to kComPorts, platform/line/caller_line.h) as the environment variable
// QUIZLORD_COMn says, by the schemes of FindLineScheme: a device path, "stdio", "fd:N",
// "listen:HOST:PORT" or "telnet:HOST:PORT" (a listener, platform/line/listener.h, that
// negotiates character mode with a telnet client), "telnet-fd:N" (an inherited socket whose
// peer is a telnet client, negotiated with as "telnet:" does), or "rlogin-fd:N" (an inherited
// socket of an RLogin client whose handshake the launcher has answered). Without the variable: "stdio"
// when standard input is a socket or a pipe, else /dev/ttyS0 ... /dev/ttyS3. "listen" and
// "telnet" wait here for the caller to connect. A descriptor given by UseInheritedLine
// (platform/line/caller_line.h) comes before the variable; when the variable names that same
// descriptor ("rlogin-fd:N", "telnet-fd:N"), it says how the line speaks. A terminal line is put in raw mode
// and its modes are restored at the end. A line that cannot be opened gives a NullWire and a
// message on standard error. QUIZLORD_COMn_UTF8 ("off" by default, "on", or "auto": the check of
// platform/line/utf8_probe.h at connect, off when the terminal does not answer within
// kUtf8CheckMs) says whether the caller's terminal is UTF-8. The wires live in static storage.
// Without QUIZLORD_COMn, a default device that is the system console (IsSystemConsole) is refused:
// the program ends (code 0) with a start-up error naming the variable.
SerialWire* OpenConfiguredWire(int port_number);

// For a check of the set-up before any caller: true with one line in `problem` ("QUIZLORD_COM1=
// /dev/ttyS9: no such device") when QUIZLORD_COMn or QUIZLORD_COMn_UTF8 is set to something its
// scheme cannot open or does not understand; nothing is opened (a device is looked at for this
// user's read and write access, a descriptor or HOST:PORT only read). An unset variable is no
// problem: the door then takes standard I/O or the port's default device as it starts.
bool LineSettingProblem(int port_number, char* problem, std::size_t capacity);

// The kernel's list of the consoles it writes to ("tty0 ttyS0"), read through the installed file
// system (platform/files/file_system.h).
inline constexpr char kActiveConsoles[] = "/sys/class/tty/console/active";
// True when the device `path` (/dev/NAME) is among them. On a virtual machine /dev/ttyS0 is
// often the console, which reports a carrier: a session on it would be played out onto the
// machine's console. False when the list cannot be read.
bool IsSystemConsole(const char* path);

}  // namespace platform
