// Numbers appended to the league's texts (its log lines, state.dat), held in place.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "platform/text/decimal_text.h"
#include "platform/text/fixed_string.h"

// `digits` lower-case hex digits of the low bits of `value`.
template <std::size_t N>
void AppendHex(FixedString<N>& text, std::uint64_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text.Append("0123456789abcdef"[(value >> shift) & 15]);
}

// Text and numbers (any integer type; a char counts as a number, so pass text as text).
template <std::size_t N>
void AppendPart(FixedString<N>& text, std::string_view part) {
  text.Append(part);
}
template <std::size_t N, std::integral T>
void AppendPart(FixedString<N>& text, T part) {
  text.Append(DecimalText(part));
}

// The parts joined, cut at 255 characters: Said("packet ", 12, " from ", address).
template <typename... Parts>
String Said(const Parts&... parts) {
  String text;
  (AppendPart(text, parts), ...);
  return text;
}
