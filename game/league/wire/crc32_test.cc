/*
 * Checks the checksum against known values, then that computing it in two parts gives the same
 * result.
 */
#include "game/league/wire/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc32Test, GivesZlibsValues) {
  struct Case {
    std::string text;
    std::uint32_t crc;
  };
  // The zero bytes need an explicit length, since a plain literal would end at the first of them.
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("\0\0\0\0", 4), 0x2144DF1Cu},
      {std::string(1, '\xFF'), 0xFF000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc32(c.text), c.crc) << c.text;
}

TEST(Crc32Test, ContinuesAcrossEverySplit) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  // Includes both ends, where one part is empty and must leave the result unchanged.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    std::string_view view = text;
    EXPECT_EQ(Crc32Update(Crc32(view.substr(0, split)), view.substr(split)), 0x414FA339u) << split;
  }
}

}  // namespace
