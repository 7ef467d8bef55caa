#include "platform/line/enter_filter.h"

#include "platform/time/clock.h"

namespace platform {

std::size_t EnterFilter::Receive(std::uint8_t* bytes, std::size_t count) {
  if (count == 0) return 0;
  // The clock is read only around a CR at the end of a read: once an Enter, not once a byte.
  bool after_cr = cr_ended_read_ && GetClock().MonotonicMs() - cr_read_at_ms_ <= kPairWithinMs;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    const bool ends_enter = after_cr && (b == '\n' || b == 0);
    after_cr = b == '\r';
    if (!ends_enter) bytes[kept++] = b;
  }
  cr_ended_read_ = after_cr;
  if (cr_ended_read_) cr_read_at_ms_ = GetClock().MonotonicMs();
  return kept;
}

}  // namespace platform
