// CRC-32 as zlib computes it (IEEE polynomial, reflected, initial and final all ones): the
// check of every league packet and the source of the packets' names.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Continues `crc` (the result so far; 0 before the first bytes) over `bytes`:
// Crc32(a + b) == Crc32Update(Crc32(a), b).
std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes);

inline std::uint32_t Crc32(std::span<const std::uint8_t> bytes) { return Crc32Update(0, bytes); }
inline std::uint32_t Crc32(std::string_view bytes) { return Crc32Update(0, bytes); }
