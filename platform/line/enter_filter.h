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
  // How long after a read that ended in a CR its LF or NUL may still come, in the next read: a
  // terminal sends the pair at once, so it is apart only by the line's pace (a byte takes about
  // 8 ms at 1200 bit/s) and the reading. A LF or NUL that comes later was typed as a key.
  static constexpr std::uint64_t kPairWithinMs = 10;

  // Drops, in place, each LF or NUL that comes with a CR: straight after it in the same read, or
  // first in the next read within kPairWithinMs of the read that ended in the CR (time from the
  // installed clock, platform/time/clock.h); returns how many bytes are left at the front of
  // `bytes`. A LF or NUL after anything else, or after a CR of longer ago, is kept.
  std::size_t Receive(std::uint8_t* bytes, std::size_t count) override;
  void Reset() { cr_ended_read_ = false; }

 private:
  bool cr_ended_read_ = false;       // the last read ended in a CR
  std::uint64_t cr_read_at_ms_ = 0;  // when (the clock's MonotonicMs)
};

}  // namespace platform
