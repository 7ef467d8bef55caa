// Little-endian integers and length-prefixed strings inside binary records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/text/fixed_string.h"

inline void PutU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutI32(std::uint8_t* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline std::uint16_t GetU16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

inline std::int32_t GetI32(const std::uint8_t* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

// A string field: one length byte, then N text bytes (zero after the used length).
template <std::size_t N>
void PutString(std::uint8_t* out, const FixedString<N>& text) {
  out[0] = static_cast<std::uint8_t>(text.size());
  std::memset(out + 1, 0, N);
  std::memcpy(out + 1, text.data(), text.size());
}

// A corrupt length byte is clamped to the field, so the read never leaves it.
template <std::size_t N>
FixedString<N> GetString(const std::uint8_t* in) {
  std::size_t length = in[0] < N ? in[0] : N;
  FixedString<N> text;
  text.Assign(std::string_view(reinterpret_cast<const char*>(in + 1), length));
  return text;
}

// Whether the field GetString<N> reads holds `text`, compared where it stands (a scan looks at the
// names of many records without decoding them).
template <std::size_t N>
bool HoldsString(const std::uint8_t* in, const FixedString<N>& text) {
  const std::size_t length = in[0] < N ? in[0] : N;
  return length == text.size() && std::memcmp(in + 1, text.data(), length) == 0;
}

// The 32-bit FNV-1a hash of `size` bytes: the check small records carry against torn writes.
inline std::uint32_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}
