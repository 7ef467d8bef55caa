#include "platform/line/rlogin_protocol.h"

#include <cstring>

namespace platform {

std::size_t RloginProtocol::Receive(std::uint8_t* bytes, std::size_t count) {
  // The bytes held from the last call go back in front, and are read again from the start:
  // being the cookie's first bytes, they bring the match back to where it was.
  if (matched_ > 0) {
    std::memmove(bytes + matched_, bytes, count);
    std::memcpy(bytes, kCookie, static_cast<std::size_t>(matched_));
    count += static_cast<std::size_t>(matched_);
    matched_ = 0;
  }
  // Bytes are kept only behind the one being read, so the filter works in place.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (skipping_ > 0) {
      --skipping_;
      continue;
    }
    if (b == kCookie[matched_]) {
      if (++matched_ == 4) {
        matched_ = 0;
        skipping_ = kWindowSizeBytes;
      }
      continue;
    }
    // Not a cookie after all: the bytes held were the caller's, except that of 0xFF 0xFF 0xFF
    // the last two may still begin one.
    if (matched_ == 2 && b == 0xFF) {
      bytes[kept++] = 0xFF;
      continue;
    }
    for (int j = 0; j < matched_; ++j) bytes[kept++] = kCookie[j];
    matched_ = 0;
    if (b == kCookie[0]) {
      matched_ = 1;
    } else {
      bytes[kept++] = b;
    }
  }
  return kept;
}

}  // namespace platform
