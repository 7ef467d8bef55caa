// A string of at most N bytes held in place, like the system's 255-character strings: nothing is
// allocated, and text that does not fit is cut at N bytes. Bytes are code page 437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t N>
class FixedString {
  static_assert(N <= 255, "a length byte holds at most 255");

 public:
  static constexpr std::size_t kCapacity = N;

  FixedString() = default;
  FixedString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose
  FixedString(const char* text) { Assign(text); }       // NOLINT

  FixedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  FixedString& operator=(const char* text) {
    Assign(text);
    return *this;
  }

  void Assign(std::string_view text) {
    length_ = 0;
    Append(text);
  }
  void Append(std::string_view text) {
    std::size_t room = N - length_;
    std::size_t take = text.size() < room ? text.size() : room;
    // The text may be part of this string; an empty view may have no data at all.
    if (take > 0) std::memmove(data_ + length_, text.data(), take);
    length_ = static_cast<std::uint8_t>(length_ + take);
  }
  void Append(char ch) {
    if (length_ < N) data_[length_++] = ch;
  }
  void Clear() { length_ = 0; }
  // Keeps the first `length` bytes (nothing happens when the text is shorter).
  void Truncate(std::size_t length) {
    if (length < length_) length_ = static_cast<std::uint8_t>(length);
  }
  void PopBack() {
    if (length_ > 0) --length_;
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool full() const { return length_ == N; }
  const char* data() const { return data_; }
  char* data() { return data_; }
  char& operator[](std::size_t i) { return data_[i]; }
  char operator[](std::size_t i) const { return data_[i]; }
  char back() const { return data_[length_ - 1]; }

  std::string_view view() const { return std::string_view(data_, length_); }
  operator std::string_view() const { return view(); }  // NOLINT

  friend bool operator==(const FixedString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const FixedString& a, const FixedString& b) { return a.view() == b.view(); }
  // Without it a comparison with a string literal is ambiguous between the two above.
  friend bool operator==(const FixedString& a, const char* b) { return a.view() == std::string_view(b); }

 private:
  std::uint8_t length_ = 0;
  char data_[N] = {};
};

// The system's string: at most 255 characters.
using String = FixedString<255>;
