/*
 * Computes CRC-32 one byte at a time through a 256-entry table built at compile time.
 */
#include "game/league/wire/crc32.h"

#include <array>

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;  // 0x04C11DB7 reflected

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Each entry is its index after eight single-bit steps, so one lookup replaces eight shifts.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // Undoes the inversion that ended the previous call, which is what lets calls be chained; a
  // first 0 becomes all ones.
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  for (std::uint8_t byte : bytes) c = kTable[(c ^ byte) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes) {
  return Crc32Update(crc, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
