/*
 * Compacts received bytes in place; the flag remembers only the last raw byte, so CR LF LF loses
 * one LF.
 */
#include "platform/line/enter_filter.h"

namespace platform {

std::size_t EnterFilter::Receive(std::uint8_t* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    const bool ends_enter = after_cr_ && (b == '\n' || b == 0);
    after_cr_ = b == '\r';
    if (!ends_enter) bytes[kept++] = b;
  }
  return kept;
}

}  // namespace platform
