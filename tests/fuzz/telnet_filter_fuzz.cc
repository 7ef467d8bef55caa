// The telnet line over any bytes from the caller: the data left does not depend on how the
// bytes were cut into reads, and whatever the door sends arrives at a telnet peer unchanged
// (a 255 doubled on the way and made one again; Enter as CR alone), also when the caller's
// terminal is UTF-8 (code page 437 goes out as UTF-8 and comes back).
// Input: the first byte sets the sizes of the pieces and, in bit 7, whether the terminal is
// UTF-8; the rest is what the caller sends.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/serial_wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A telnet wire on one end of a socket pair; the other end is the peer's.
struct TelnetLine {
  explicit TelnetLine(bool utf8) {
    int ends[2];
    fuzz_support::Check(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
    platform::ComposeLine(line, ends[0], ends[0], platform::LineProtocol::kTelnet);
    platform::ApplyUtf8Setting(line, utf8 ? platform::Utf8Setting::kOn : platform::Utf8Setting::kOff);
    peer = ends[1];
  }
  ~TelnetLine() { close(peer); }

  void PeerSends(std::string_view bytes) {
    fuzz_support::Check(send(peer, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()), "send");
  }
  std::string PeerReceives() {
    std::string got;
    char buffer[8192];
    for (ssize_t n; (n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) got.append(buffer, n);
    return got;
  }
  // What the door reads, `max` bytes at a time, until nothing is left.
  std::string DoorReads(std::size_t max) {
    std::string got;
    std::uint8_t buffer[8192];
    for (std::size_t n; (n = wire.Read(buffer, max)) > 0 || Pending();) got.append(reinterpret_cast<char*>(buffer), n);
    return got;
  }
  bool Pending() {
    char b;
    return recv(wire.InputFd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

  platform::LineStack line;
  platform::FdWire& wire = line.wire;
  int peer = -1;
};

// What a telnet receiver keeps of data sent by a telnet sender: a NUL or LF right after CR goes.
std::string AsReceived(std::string_view sent) {
  std::string kept;
  bool after_cr = false;
  for (char c : sent) {
    if (after_cr && (c == '\0' || c == '\n')) {
      after_cr = false;
      continue;
    }
    kept.push_back(c);
    after_cr = c == '\r';
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputParts input(data, size);
  const std::uint8_t mode = input.TakeByte();
  const std::size_t piece = 1 + mode % 16;
  const bool utf8 = (mode & 0x80) != 0;
  const std::string_view caller = input.rest();

  TelnetLine whole(utf8);
  whole.PeerSends(caller);
  const std::string at_once = whole.DoorReads(8192);

  TelnetLine pieces(utf8);
  std::string in_pieces;
  for (std::size_t at = 0; at < caller.size(); at += piece) {
    pieces.PeerSends(caller.substr(at, piece));
    in_pieces += pieces.DoorReads(1 + (at / piece) % 7);
  }
  fuzz_support::Check(in_pieces == at_once, "the same data however the bytes are cut");
  fuzz_support::Check(at_once.size() <= caller.size(), "no data made up");

  // The door's output through one telnet wire, read by another.
  TelnetLine sender(utf8);
  TelnetLine receiver(utf8);
  std::string on_the_line;
  std::size_t done = 0;
  for (int stalls = 0; done < caller.size();) {
    std::size_t put = sender.wire.Write(reinterpret_cast<const std::uint8_t*>(caller.data()) + done, caller.size() - done);
    done += put;
    // A full socket takes nothing until the peer reads (many small sends fill it early).
    std::string got = sender.PeerReceives();
    on_the_line += got;
    stalls = put == 0 && got.empty() ? stalls + 1 : 0;
    fuzz_support::Check(stalls < 2, "the line takes the output once the peer reads");
  }
  on_the_line += sender.PeerReceives();
  std::string arrived;
  for (std::size_t at = 0; at < on_the_line.size(); at += 4096) {
    receiver.PeerSends(std::string_view(on_the_line).substr(at, 4096));
    arrived += receiver.DoorReads(8192);
  }
  fuzz_support::Check(arrived == AsReceived(caller), "output arrives as sent");
  return 0;
}
