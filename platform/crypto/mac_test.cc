/*
 * Checks ComputeMac against known HMAC-SHA-256 values, and MacMatches with one input it must
 * accept and five it must refuse. KeyOf and Bytes turn strings into the key and span types, and
 * Hex turns a computed MAC into text for comparison.
 */
#include "platform/crypto/mac.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using platform::MacKey;

MacKey KeyOf(const std::string& bytes) {
  MacKey key;
  // The length is not checked here: a key may have at most kMaxMacKeyBytes (64) bytes, while short
  // ones such as the 4-byte "Jefe" are fine.
  std::memcpy(key.bytes, bytes.data(), bytes.size());
  key.size = bytes.size();
  return key;
}

// The span borrows the string; one made from a literal lives until the calling statement ends.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

// RFC 4231's test cases 1 and 2, and a key of 32 bytes as `openssl dgst -sha256 -mac HMAC` gives.
TEST(MacTest, IsHmacSha256) {
  struct Case {
    std::string key;
    std::string message;
    std::string mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(32, 'k'), "QLBP packet", "e061efe74039eecc946263a8fce47e28bea62b97e3bf432733c8f2ba500c8732"},
  };
  for (const Case& each : cases) {
    std::uint8_t mac[platform::kMacBytes];
    platform::ComputeMac(KeyOf(each.key), Bytes(each.message), mac);
    EXPECT_EQ(Hex(mac), each.mac) << each.message;
  }
}

TEST(MacTest, MatchesOnlyTheSameKeyMessageAndMac) {
  const MacKey key = KeyOf(std::string(32, 'k'));
  const std::string message = "QLBP packet";
  std::uint8_t mac[platform::kMacBytes];
  platform::ComputeMac(key, Bytes(message), mac);
  EXPECT_TRUE(platform::MacMatches(key, Bytes(message), mac));

  std::uint8_t flipped[platform::kMacBytes];
  std::memcpy(flipped, mac, sizeof mac);
  // One bit in the last byte, so the comparison must reach the end.
  flipped[31] ^= 1;
  EXPECT_FALSE(platform::MacMatches(key, Bytes(message), flipped));
  EXPECT_FALSE(platform::MacMatches(KeyOf(std::string(31, 'k') + "j"), Bytes(message), mac));
  EXPECT_FALSE(platform::MacMatches(key, Bytes("QLBP packeT"), mac));
  // All 31 bytes are right; the length alone refuses it.
  EXPECT_FALSE(platform::MacMatches(key, Bytes(message), std::span<const std::uint8_t>(mac, 31)));
  EXPECT_FALSE(platform::MacMatches(MacKey{}, Bytes(message), mac));
}

}  // namespace
