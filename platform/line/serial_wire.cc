/*
 * Turns the settings of a COM port into a working caller's line, then moves the bytes over it.
 * OpenConfiguredWire picks a scheme from the table, the scheme's function yields descriptors,
 * ComposeLine opens the wire on them and pushes the protocol's layers, and ApplyUtf8Setting puts
 * the translation on top last. From then on FdWire::Read passes bytes up through the layers, while
 * Write encodes them downwards into one buffer that it shares with FlushOwed. The order of pushing
 * therefore decides what each layer sees, and opening a wire again empties its stack.
 */
#include "platform/line/serial_wire.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/crash/program_fault.h"
#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"
#include "platform/line/caller_line.h"
#include "platform/line/listener.h"
#include "platform/line/utf8_probe.h"
#include "platform/local/display.h"
#include "platform/local/local_terminal.h"
#include "platform/process/exit.h"

namespace platform {

// The input descriptor alone decides the kind of stream. Layers and owed bytes of an earlier
// caller are dropped before the new stream opens, so none of them reach the new one.
void FdWire::Open(int in_fd, int out_fd) {
  if (stream_ != nullptr) stream_->Close();
  switch (StreamKindOf(in_fd)) {
    case StreamKind::kSocket: stream_ = &socket_; break;
    case StreamKind::kDevice: stream_ = &device_; break;
    case StreamKind::kPipe: stream_ = &pipe_; break;
  }
  layer_count_ = 0;
  owed_count_ = 0;
  LayersChanged();
  stream_->Open(in_fd, out_fd);
}

// The check comes before the store because layers_ has exactly kMaxLayers places. An RLogin line
// with UTF-8 fills them.
void FdWire::PushLayer(LineLayer& layer) {
  if (layer_count_ == kMaxLayers) ProgramFault("a caller's line has more than FdWire::kMaxLayers layers");
  layers_[layer_count_++] = &layer;
  LayersChanged();
}

// Closes the gap in place and keeps the order of the remaining layers; a layer that is not in the
// stack leaves it as it was.
void FdWire::RemoveLayer(LineLayer& layer) {
  int kept = 0;
  for (int i = 0; i < layer_count_; ++i) {
    if (layers_[i] != &layer) layers_[kept++] = layers_[i];
  }
  layer_count_ = kept;
  LayersChanged();
}

bool FdWire::HasLayer(const LineLayer& layer) const {
  for (int i = 0; i < layer_count_; ++i) {
    if (layers_[i] == &layer) return true;
  }
  return false;
}

// Must run after each change of the stack: Write relies on encodes_ to choose its short way and on
// max_encoded_ to keep within owed_. The bounds multiply, since each byte a layer produces may
// grow again in the one below; two encoding layers give kMaxEncoded squared.
void FdWire::LayersChanged() {
  encodes_ = false;
  max_encoded_ = 1;
  for (int i = 0; i < layer_count_; ++i) {
    if (!layers_[i]->Encodes()) continue;
    encodes_ = true;
    max_encoded_ *= LineLayer::kMaxEncoded;
  }
}

// A layer may put bytes held from an earlier call in front of the new ones, so the stream is asked
// for less than the buffer holds. The RLogin layer alone sets 3 bytes aside: with room for 64, at
// most 61 are read. The result can be 0 although the stream gave bytes, when the layers took or
// held them.
std::size_t FdWire::Read(std::uint8_t* bytes, std::size_t max) {
  if (stream_ == nullptr) return 0;
  std::size_t held = 0;
  for (int i = 0; i < layer_count_; ++i) held += static_cast<std::size_t>(layers_[i]->HeldMax());
  // Without this, max - held would wrap around to a huge unsigned count.
  if (max <= held) return 0;
  std::size_t count = stream_->Read(bytes, max - held);
  if (count == 0) return 0;
  for (int i = 0; i < layer_count_; ++i) count = layers_[i]->Receive(bytes, count);
  if (Holding()) FlushOwed();  // the replies the peer's negotiation asked for
  return count;
}

// Works in `out` itself, which needs room for max_encoded_ bytes. If the top layer makes three
// bytes of one, the layer below is called three times and its results are laid end to end.
int FdWire::Encode(std::uint8_t byte, std::uint8_t* out) const {
  out[0] = byte;
  int count = 1;
  for (int i = layer_count_ - 1; i >= 0; --i) {
    if (!layers_[i]->Encodes()) continue;
    // The copy is needed because the layer's output overwrites the bytes it is still reading.
    std::uint8_t above[kMaxOnLine];
    std::memcpy(above, out, static_cast<std::size_t>(count));
    int below = 0;
    for (int j = 0; j < count; ++j) below += layers_[i]->Encode(above[j], out + below);
    count = below;
  }
  return count;
}

// A byte above 127 becomes its UTF-8 form for a UTF-8 caller, a 255 is doubled for a telnet one;
// UTF-8 never holds a 255, so it needs no telnet escape.
std::size_t FdWire::Write(const std::uint8_t* bytes, std::size_t count) {
  // A wire with no output descriptor reports the bytes as taken, so a sender does not wait on it.
  // This also covers a wire never opened, so stream_ is set from here on.
  if (OutputFd() < 0) return count;
  // The short way is open only while nothing is pending; otherwise new bytes would overtake older
  // ones.
  if (!encodes_ && !Holding()) return stream_->Write(bytes, count);
  // Nothing of the new piece has been taken yet, so the caller may offer the same bytes again.
  if (!FlushOwed()) return 0;
  std::size_t done = 0;
  while (done < count) {
    // A byte is encoded only when its longest form still fits, so no encoded sequence is cut at
    // the buffer's end. With max_encoded_ at 1 a round takes up to 1024 bytes.
    while (done < count && owed_count_ + static_cast<std::size_t>(max_encoded_) <= sizeof owed_) {
      owed_count_ += static_cast<std::size_t>(Encode(bytes[done], owed_ + owed_count_));
      ++done;
    }
    // `done` also counts bytes that are encoded but still in owed_; sending them again would
    // double them on the line.
    if (!FlushOwed()) break;
  }
  return done;
}

// After a hang-up nothing counts as held, so nobody waits for bytes that can no longer be
// delivered.
bool FdWire::Holding() const {
  if (stream_ == nullptr || stream_->hung_up()) return false;
  if (owed_count_ > 0) return true;
  for (int i = 0; i < layer_count_; ++i) {
    if (layers_[i]->ReplyCount() > 0) return true;
  }
  return false;
}

// Needs an open stream, which its callers check first. Owed bytes go before replies, so that a
// reply cannot land inside a half-sent encoded sequence.
bool FdWire::FlushOwed() {
  if (owed_count_ > 0) {
    std::size_t put = stream_->Write(owed_, owed_count_);
    // The ranges may overlap, hence memmove. If 10 bytes are owed and the line takes 4, the other
    // 6 move to the front and the result is false.
    std::memmove(owed_, owed_ + put, owed_count_ - put);
    owed_count_ -= put;
    if (owed_count_ > 0) return false;
  }
  for (int i = 0; i < layer_count_; ++i) {
    LineLayer& layer = *layers_[i];
    const std::size_t count = layer.ReplyCount();
    if (count == 0) continue;
    const std::size_t put = stream_->Write(layer.Replies(), count);
    layer.TakeReplies(put);
    // Stopping here keeps the next layer's replies from splitting this one's; the rest stays in
    // the layer for the next call.
    if (put < count) return false;
  }
  return true;
}

void FdWire::SetModemControl(bool dtr, bool rts) {
  if (stream_ != nullptr) stream_->SetModemControl(dtr, rts);
}

// Kept by the device stream even while the line is of another kind, as the UART's registers
// are: a device opened later runs at them.
void FdWire::SetDivisor(std::uint16_t divisor) { device_.SetDivisor(divisor); }
void FdWire::SetLineControl(std::uint8_t line_control) { device_.SetLineControl(line_control); }

void ComposeLine(LineStack& line, int in_fd, int out_fd, LineProtocol protocol) {
  FdWire& wire = line.wire;
  // Comes before any push, because Open empties the layer stack. The layers are started afresh
  // below, as the same LineStack can serve one caller after another.
  wire.Open(in_fd, out_fd);
  switch (protocol) {
    case LineProtocol::kRaw:
      line.enter_filter.Reset();
      wire.PushLayer(line.enter_filter);
      break;
    case LineProtocol::kTelnet:
      line.telnet.Start();
      wire.PushLayer(line.telnet);
      // The result is not needed: what the line does not take now stays held and goes with a later
      // Read or Write.
      wire.SendHeld();  // the greeting
      break;
    case LineProtocol::kTelnetTakenOver:
      line.telnet.TakeOver();
      wire.PushLayer(line.telnet);
      break;
    case LineProtocol::kRlogin:
      line.rlogin.Reset();
      line.enter_filter.Reset();
      // The first layer pushed sees received bytes first, so window sizes are gone before the
      // Enter filter runs. The other way round, a size of 13 rows would show the filter a carriage
      // return that nobody typed.
      wire.PushLayer(line.rlogin);
      wire.PushLayer(line.enter_filter);
      break;
  }
}

void ApplyUtf8Setting(LineStack& line, Utf8Setting utf8) {
  if (utf8 == Utf8Setting::kAuto) utf8 = AnswersAsUtf8(line.wire) ? Utf8Setting::kOn : Utf8Setting::kOff;
  // Taking the layer off before pushing it keeps a repeated call from stacking it twice, and the
  // reset happens while it is out of the stack.
  line.wire.RemoveLayer(line.utf8);
  line.utf8.Reset();
  if (utf8 == Utf8Setting::kOn) line.wire.PushLayer(line.utf8);
}

bool IsSystemConsole(const char* path) {
  // Only the last part of the path is compared: "/dev/ttyS0" becomes "ttyS0", and a path without a
  // slash is taken whole.
  const char* slash = std::strrchr(path, '/');
  const std::string_view name = slash != nullptr ? slash + 1 : path;
  FileSystem& files = Files();
  int handle = -1;
  if (files.Open(kActiveConsoles, OpenMode::kRead, handle) != kDosOk) return false;
  char list[256];
  std::size_t size = 0;
  // `got` starts at 1 only to enter the loop. It ends at the end of the file, at a full buffer or
  // at a failed read, and what was read until then is still searched.
  for (std::size_t got = 1; got > 0 && size < sizeof list;) {
    auto* at = reinterpret_cast<std::uint8_t*>(list) + size;
    if (files.Read(handle, -1, at, sizeof list - size, got) != kDosOk) break;
    size += got;
  }
  files.Close(handle);
  std::string_view rest(list, size);
  // Compares whole words, so "ttyS1" does not match "ttyS10". For "tty0 ttyS0" the first word ends
  // at 4, the rest becomes "ttyS0", and there the search gives npos, which takes everything left.
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(" \t\n");
    if (rest.substr(0, end) == name) return true;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return false;
}

namespace {

// Static, so the pointers OpenConfiguredWire returns stay valid, and the layers last as long as
// the wire in the same LineStack that points to them.
LineStack g_lines[kComPorts];
NullWire g_null_wires[kComPorts];

bool IsSocket(int fd) { return StreamKindOf(fd) == StreamKind::kSocket; }

bool IsFifo(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

bool OpenStdio(const LineRequest&, LineDescriptors* descriptors) {
  *descriptors = {0, 1};
  return true;
}

// The N of "fd:N" and "telnet-fd:N": a decimal number 0-65535, else -1.
long DescriptorNumber(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  // Empty text leaves `end` at its start, "7x" leaves it at the x, and a number too large for a
  // long comes back as the largest or smallest long, which the range check turns away.
  return end == text || *end != '\0' || value < 0 || value > 65535 ? -1 : value;
}

// Serves the three "fd:" schemes, which differ only in the protocol of their table entry. F_GETFD
// merely asks whether the descriptor is open and changes nothing.
bool OpenDescriptor(const LineRequest& request, LineDescriptors* descriptors) {
  long value = DescriptorNumber(request.rest);
  if (value < 0 || fcntl(static_cast<int>(value), F_GETFD) < 0) {
    std::fprintf(stderr, "%s: '%s' is not an open descriptor\n", request.variable, request.setting);
    return false;
  }
  *descriptors = {static_cast<int>(value), static_cast<int>(value)};
  return true;
}

bool OpenListener(const LineRequest& request, LineDescriptors* descriptors) {
  int fd = AcceptOneCaller(request.rest, request.port_number);
  *descriptors = {fd, fd};
  return fd >= 0;
}

// A start-up error as the door writes its own: two beeps, the square and the message.
[[noreturn]] void RefuseSystemConsole(const char* device, const char* variable) {
  char message[160];
  // The space after \xFE matters: a hex escape runs on over any hex digit, and the E of ERROR is
  // one.
  std::snprintf(message, sizeof message,
                "\a\a\xFE ERROR: %s is the console! Set %s to the caller's line.\r\n", device,
                variable);
  WriteLocalMessage(message);
  ProgramExit(0, Ending::kStartupError);
}

bool OpenDevice(const LineRequest& request, LineDescriptors* descriptors) {
  // Only the default device is refused; a console that the variable names outright is opened.
  if (request.defaulted && IsSystemConsole(request.setting)) RefuseSystemConsole(request.setting, request.variable);
  // O_NOCTTY keeps the line from becoming the program's controlling terminal, O_NONBLOCK keeps the
  // open from waiting for a carrier, and O_CLOEXEC closes the descriptor in programs started by
  // exec.
  int fd = open(request.setting, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", request.variable, request.setting, std::strerror(errno));
    return false;
  }
  *descriptors = {fd, fd};
  return true;
}

// The checks of a setting without opening its line (the descriptor comes at launch, the caller
// later): what is wrong, or nullptr.
const char* StdioProblem(const LineRequest&) { return nullptr; }

const char* DescriptorProblem(const LineRequest& request) {
  return DescriptorNumber(request.rest) < 0 ? "expected a descriptor number 0-65535 after the colon" : nullptr;
}

const char* ListenerProblem(const LineRequest& request) {
  ListenAddress address;
  return ParseListenAddress(request.rest, &address) ? nullptr : "expected HOST:PORT with a port 1-65535";
}

const char* DeviceProblem(const LineRequest& request) {
  if (access(request.setting, F_OK) != 0) return "no such device";
  if (access(request.setting, R_OK | W_OK) != 0) return "this user cannot read and write it (its group?)";
  return nullptr;
}

// The first match wins, so the empty prefix has to stay last. "telnet-fd:5" is not caught by
// "telnet:", as the two part at the character after "telnet".
constexpr LineScheme kLineSchemes[] = {
    {"stdio", OpenStdio, StdioProblem, LineProtocol::kRaw},
    {"fd:", OpenDescriptor, DescriptorProblem, LineProtocol::kRaw},
    {"telnet-fd:", OpenDescriptor, DescriptorProblem, LineProtocol::kTelnet},
    {"rlogin-fd:", OpenDescriptor, DescriptorProblem, LineProtocol::kRlogin},
    {"listen:", OpenListener, ListenerProblem, LineProtocol::kRaw},
    {"telnet:", OpenListener, ListenerProblem, LineProtocol::kTelnet},
    {"", OpenDevice, DeviceProblem, LineProtocol::kRaw},  // a device path
};

// "stdio" must match in full, so "stdio2" falls through to the device entry. A setting shorter
// than a prefix simply compares unequal.
bool SchemeMatches(const LineScheme& scheme, std::string_view setting) {
  const std::string_view prefix = scheme.prefix;
  if (prefix.empty()) return true;
  return prefix.back() == ':' ? setting.substr(0, prefix.size()) == prefix : setting == prefix;
}

// QUIZLORD_COMn's name into `variable` and its setting into `request` (nullptr or "" unset).
void ReadLineSetting(int port_number, char (&variable)[16], LineRequest& request) {
  std::snprintf(variable, sizeof variable, "QUIZLORD_COM%d", port_number);
  request.port_number = port_number;
  request.variable = variable;
  request.setting = std::getenv(variable);
}

// The scheme of the request's setting; the request's `rest` is then the setting after its prefix.
const LineScheme& SchemeOfRequest(LineRequest& request) {
  const LineScheme& scheme = FindLineScheme(request.setting);
  request.rest = request.setting + std::strlen(scheme.prefix);
  return scheme;
}

// How an inherited descriptor that the drop file does not call telnet speaks: as the scheme of
// QUIZLORD_COMn says when the setting names this very descriptor ("rlogin-fd:N" from the game
// server), else as a plain byte stream.
LineProtocol InheritedProtocol(int port_number, int fd) {
  char variable[16];
  LineRequest request;
  ReadLineSetting(port_number, variable, request);
  if (request.setting == nullptr) return LineProtocol::kRaw;
  const LineScheme& scheme = SchemeOfRequest(request);
  // The open function marks the schemes that name a descriptor. An empty setting lands on the
  // device entry and so counts as raw.
  if (scheme.open != OpenDescriptor) return LineProtocol::kRaw;
  char* end = nullptr;
  const long named = std::strtol(request.rest, &end, 10);
  // For descriptor 5, "rlogin-fd:5" gives RLogin, while "rlogin-fd:6" speaks of another descriptor
  // and gives raw.
  return end != request.rest && *end == '\0' && named == fd ? scheme.protocol : LineProtocol::kRaw;
}

// A BBS's descriptor (named in its drop file) as the line, before any setting. A BBS's telnet
// connection still carries the client's telnet commands (a window-size report on every resize),
// which must never reach the game as keys.
bool OpenInheritedLine(int port_number, int fd, LineStack& line) {
  if (fcntl(fd, F_GETFD) < 0) {
    std::fprintf(stderr, "COM%d: descriptor %d, named by the drop file, is not open\n", port_number, fd);
    return false;
  }
  CloseLocalTerminalOn(fd);
  // Both must hold: a descriptor that is no socket is not treated as telnet here, whatever the
  // drop file says, and goes by InheritedProtocol.
  const bool telnet = InheritedLineIsTelnet(port_number) && IsSocket(fd);
  ComposeLine(line, fd, fd, telnet ? LineProtocol::kTelnetTakenOver : InheritedProtocol(port_number, fd));
  return true;
}

// QUIZLORD_COMn_UTF8's name into `variable`, and its text (nullptr when unset).
const char* ReadUtf8Setting(int port_number, char (&variable)[24]) {
  std::snprintf(variable, sizeof variable, "QUIZLORD_COM%d_UTF8", port_number);
  return std::getenv(variable);
}

// Opens `line` as QUIZLORD_COMn's scheme says, not yet with its UTF-8 setting.
bool OpenLineOfSetting(int port_number, LineStack& line) {
  int inherited = InheritedLine(port_number);
  // An inherited descriptor settles the matter: if it is not open, the call fails without trying
  // the variable.
  if (inherited >= 0) return OpenInheritedLine(port_number, inherited, line);

  char variable[16];
  LineRequest request;
  ReadLineSetting(port_number, variable, request);
  // Declared outside the branch because request.setting may point to it until the scheme has
  // opened the line.
  char default_device[24];
  if (request.setting == nullptr || request.setting[0] == '\0') {
    if (IsSocket(0) || IsFifo(0)) {
      request.setting = "stdio";
    } else {
      // Device names count from 0 and ports from 1, so COM1 gets /dev/ttyS0.
      std::snprintf(default_device, sizeof default_device, "/dev/ttyS%d", port_number - 1);
      request.setting = default_device;
      request.defaulted = true;
    }
  }
  const LineScheme& scheme = SchemeOfRequest(request);
  LineDescriptors descriptors;
  if (!scheme.open(request, &descriptors)) return false;
  ComposeLine(line, descriptors.in_fd, descriptors.out_fd, scheme.protocol);
  return true;
}

// An unset or empty variable means off without a message.
Utf8Setting Utf8SettingOf(int port_number) {
  char variable[24];
  const char* text = ReadUtf8Setting(port_number, variable);
  Utf8Setting setting = Utf8Setting::kOff;
  if (text != nullptr && text[0] != '\0' && !ParseUtf8Setting(text, &setting)) {
    std::fprintf(stderr, "%s: expected off, on or auto, got '%s'; off\n", variable, text);
  }
  return setting;
}

}  // namespace

const LineScheme& FindLineScheme(const char* setting) {
  for (const LineScheme& scheme : kLineSchemes) {
    if (SchemeMatches(scheme, setting)) return scheme;
  }
  // The empty prefix matches every setting, so the loop has already returned; this names the same
  // device entry.
  return kLineSchemes[std::size(kLineSchemes) - 1];
}

// Reports one problem at a time, the line's before the UTF-8 setting's; `problem` is written only
// when the result is true.
bool LineSettingProblem(int port_number, char* problem, std::size_t capacity) {
  char variable[16];
  LineRequest request;
  ReadLineSetting(port_number, variable, request);
  if (request.setting != nullptr && request.setting[0] != '\0') {
    if (const char* what = SchemeOfRequest(request).problem(request)) {
      std::snprintf(problem, capacity, "%s=%s: %s", variable, request.setting, what);
      return true;
    }
  }
  char utf8_variable[24];
  const char* utf8 = ReadUtf8Setting(port_number, utf8_variable);
  Utf8Setting unused;
  if (utf8 != nullptr && utf8[0] != '\0' && !ParseUtf8Setting(utf8, &unused)) {
    std::snprintf(problem, capacity, "%s=%s: expected off, on or auto", utf8_variable, utf8);
    return true;
  }
  return false;
}

SerialWire* OpenConfiguredWire(int port_number) {
  const int index = ComPortIndex(port_number);
  LineStack& line = g_lines[index];
  // A line that is still open keeps its stream and protocol, and only its UTF-8 setting is applied
  // again. A failed opening leaves the line closed, so the next call tries once more.
  if (!line.wire.is_open() && !OpenLineOfSetting(port_number, line)) return &g_null_wires[index];
  ApplyUtf8Setting(line, Utf8SettingOf(port_number));
  return &line.wire;
}

}  // namespace platform
