// A number as decimal text (a minus sign when negative, no padding), held in place.
#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

class DecimalText {
 public:
  // Any integer type (a char counts as a number).
  template <std::integral T>
  explicit DecimalText(T value) {
    // Digits are built from the right; the magnitude as unsigned also covers the most negative value.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0u - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    start_ = sizeof(digits_);
    do {
      digits_[--start_] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits_[--start_] = '-';
  }
  std::string_view view() const { return std::string_view(digits_ + start_, sizeof(digits_) - start_); }
  operator std::string_view() const { return view(); }  // NOLINT

 private:
  char digits_[21];  // the 20 digits of the largest 64-bit value, or a sign and 19
  unsigned start_;
};

