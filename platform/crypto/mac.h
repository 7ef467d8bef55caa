// Message authentication codes: HMAC-SHA-256 of a message under a secret key, for files that
// must prove who wrote them (the league's packets). libsodium computes it; nothing else of the
// program includes the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

inline constexpr std::size_t kMacBytes = 32;
// A key shorter than the hash is weaker than the hash; a longer one than its block is hashed
// down first and gains nothing.
inline constexpr std::size_t kMinMacKeyBytes = 32;
inline constexpr std::size_t kMaxMacKeyBytes = 64;

struct MacKey {
  std::uint8_t bytes[kMaxMacKeyBytes] = {};
  std::size_t size = 0;  // kMinMacKeyBytes..kMaxMacKeyBytes once set; 0: no key
};

// The MAC of `message` under `key` into `mac`.
void ComputeMac(const MacKey& key, std::span<const std::uint8_t> message, std::span<std::uint8_t, kMacBytes> mac);
// True when `mac` is the MAC of `message` under `key`; compared in constant time, so that the
// time taken tells nothing of where a forged MAC went wrong. A `mac` of another length, or a key
// not set, never matches.
bool MacMatches(const MacKey& key, std::span<const std::uint8_t> message, std::span<const std::uint8_t> mac);

}  // namespace platform
