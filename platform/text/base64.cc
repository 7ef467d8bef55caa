/*
 * Turns each character into a 6-bit digit and gathers the digits in an accumulator, from which a
 * byte goes to the caller's buffer as soon as eight bits are held.
 */
#include "platform/text/base64.h"

namespace platform {

namespace {

int DigitValue(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::span<std::uint8_t> out, std::size_t& size) {
  size = 0;
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::uint32_t bits = 0;
  int held = 0;
  for (char ch : text.substr(0, text.size() - padding)) {
    const int digit = DigitValue(ch);
    if (digit < 0) return false;
    // Bits already written out stay above the held ones; the shift or the cast to a byte drops
    // them.
    bits = bits << 6 | static_cast<std::uint32_t>(digit);
    held += 6;
    if (held >= 8) {
      held -= 8;
      if (size == out.size()) return false;
      // For "Zg==" the digits 25 and 32 make 1632 with 12 bits held; shifted right by 4 that is
      // 102, 'f'.
      out[size++] = static_cast<std::uint8_t>(bits >> held);
    }
  }
  return true;
}

}  // namespace platform
