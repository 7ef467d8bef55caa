// Upper-casing as the system does it: only the letters a-z change; every other byte, code page
// 437's accented letters among them, stays as it is.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text/fixed_string.h"

namespace platform {

inline char UpperChar(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Upper-cases the `size` bytes at `text` where they stand.
inline void UpperCaseInPlace(char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) text[i] = UpperChar(text[i]);
}

template <std::size_t N>
void UpperCaseInPlace(FixedString<N>& text) {
  UpperCaseInPlace(text.data(), text.size());
}

// An upper-cased copy (cut at 255 characters, as every String).
inline String UpperCase(std::string_view text) {
  String upper;
  for (char ch : text) upper.Append(UpperChar(ch));
  return upper;
}

// The same text but for the letter case of a-z (DOS names, keywords, settings).
inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

}  // namespace platform
