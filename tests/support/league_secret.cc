/*
 * Derives a fixed secret per board name, so the key and the base64 text in league.cfg agree
 * without being stored anywhere.
 */
#include "tests/support/league_secret.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace testing_support {

std::string SecretText(const std::string& board) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const platform::MacKey key = SecretKey(board);
  std::string text;
  // Takes three bytes at a time into 24 bits and four digits; 32 bytes give 44 characters, the
  // last group holding two bytes and so ending in one '='.
  for (std::size_t i = 0; i < key.size; i += 3) {
    const std::uint32_t bits = key.bytes[i] << 16 | (i + 1 < key.size ? key.bytes[i + 1] << 8 : 0) |
                               (i + 2 < key.size ? key.bytes[i + 2] : 0);
    for (std::size_t digit = 0; digit < 4; ++digit) {
      text += i + digit <= key.size ? kDigits[bits >> (18 - 6 * digit) & 63] : '=';
    }
  }
  return text;
}

platform::MacKey SecretKey(const std::string& board) {
  std::string bytes = "the test secret of board " + board;
  // The prefix takes 25 bytes, so "QNB" is padded with four dots, and names alike in their first
  // seven characters get the same key.
  bytes.resize(32, '.');
  platform::MacKey key;
  std::memcpy(key.bytes, bytes.data(), 32);
  key.size = 32;
  return key;
}

void WriteLeagueConfig(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace testing_support
