#include "platform/crypto/mac.h"

#include <sodium.h>

namespace platform {

// No sodium_init: HMAC-SHA-256 and the comparisons are portable code that picks no CPU-specific
// implementation and draws no random numbers, and so need none (and allocate nothing).
void ComputeMac(const MacKey& key, std::span<const std::uint8_t> message, std::span<std::uint8_t, kMacBytes> mac) {
  static_assert(crypto_auth_hmacsha256_BYTES == kMacBytes);
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.bytes, key.size);
  crypto_auth_hmacsha256_update(&state, message.data(), message.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  sodium_memzero(&state, sizeof state);
}

bool MacMatches(const MacKey& key, std::span<const std::uint8_t> message, std::span<const std::uint8_t> mac) {
  if (key.size == 0 || mac.size() != kMacBytes) return false;
  std::uint8_t expected[kMacBytes];
  ComputeMac(key, message, expected);
  const bool same = sodium_memcmp(expected, mac.data(), kMacBytes) == 0;
  sodium_memzero(expected, sizeof expected);
  return same;
}

}  // namespace platform
