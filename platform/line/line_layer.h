// A layer of the caller's line: what it does to the bytes between the byte stream below
// (platform/line/byte_stream.h) and the UART above. The wire (platform/line/serial_wire.h) puts
// layers over any stream: received bytes pass up through them from the bottom, written bytes
// down from the top, and the bytes a layer owes the peer on its own (a protocol's answers) go
// out after the data already owed to the line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class LineLayer {
 public:
  // The most bytes Encode makes of one byte.
  static constexpr int kMaxEncoded = 3;

  virtual ~LineLayer() = default;
  // Changes, in place, `count` bytes received from below; returns how many are left at the front.
  virtual std::size_t Receive(std::uint8_t* bytes, std::size_t count) = 0;
  // The most bytes Receive may give beyond the `count` it is handed: bytes it held from an
  // earlier call. The wire reads that much less from the stream, so that `bytes` has the room.
  virtual int HeldMax() const { return 0; }
  // The bytes that stand for one byte sent (1 to kMaxEncoded), written to `out`.
  virtual int Encode(std::uint8_t byte, std::uint8_t* out) {
    out[0] = byte;
    return 1;
  }
  // False when Encode passes every byte as it is, so that the wire may write straight through.
  virtual bool Encodes() const { return false; }
  // The answers the layer owes the peer; `TakeReplies(n)` removes the first n once sent.
  virtual const std::uint8_t* Replies() const { return nullptr; }
  virtual std::size_t ReplyCount() const { return 0; }
  virtual void TakeReplies(std::size_t) {}
};

}  // namespace platform
