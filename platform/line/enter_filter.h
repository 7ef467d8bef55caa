// Enter as one key on a raw line. Terminals send Enter as CR, CR LF or CR NUL; on a line that is
// a plain byte stream (standard input/output, a serial port, a socket without telnet) the LF or
// NUL would otherwise reach the door as a key of its own, and answer the next "hit a key" pause.
// The telnet layer (platform/line/telnet_protocol.h) does the same for its lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

namespace platform {

class EnterFilter : public LineLayer {
 public:
  // Drops, in place, each LF or NUL that comes straight after a CR, also when the CR ended the
  // previous call; returns how many bytes are left at the front of `bytes`. A LF or NUL after
  // anything else is kept.
  std::size_t Receive(std::uint8_t* bytes, std::size_t count) override;
  void Reset() { after_cr_ = false; }

 private:
  bool after_cr_ = false;
};

}  // namespace platform
