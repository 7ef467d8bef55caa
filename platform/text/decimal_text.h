// A number as decimal text (a minus sign when negative, no padding), held in place.
#pragma once

#include <cstdint>
#include <string_view>

class DecimalText {
 public:
  explicit DecimalText(std::int32_t value) {
    // Digits are built from the right; the magnitude as unsigned also covers INT32_MIN.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    start_ = sizeof(digits_);
    do {
      digits_[--start_] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits_[--start_] = '-';
  }
  std::string_view view() const { return std::string_view(digits_ + start_, sizeof(digits_) - start_); }
  operator std::string_view() const { return view(); }  // NOLINT

 private:
  char digits_[12];
  unsigned start_;
};
