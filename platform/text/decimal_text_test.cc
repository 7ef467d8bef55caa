/*
 * Compares the decimal text with literals for zero, both signs and the limits of several integer
 * types, where the sign handling and the buffer size matter most.
 */
#include "platform/text/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(DecimalTextTest, SignAndDigitsWithoutPadding) {
  struct Case {
    std::int32_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {1000, "1000"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  // The lowest 32-bit value has no positive counterpart in its type; subtracted from 0 as an
  // unsigned 64-bit number it gives 2147483648, and the sign is put before it.
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.value).view(), c.text) << c.value;
}

TEST(DecimalTextTest, EveryIntegerTypeToItsWidestValues) {
  // Twenty digits, the longest unsigned result.
  EXPECT_EQ(DecimalText(std::numeric_limits<std::uint64_t>::max()).view(), "18446744073709551615");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int64_t>::min()).view(), "-9223372036854775808");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::int64_t>::max()).view(), "9223372036854775807");
  EXPECT_EQ(DecimalText(std::numeric_limits<std::uint32_t>::max()).view(), "4294967295");
  EXPECT_EQ(DecimalText(std::int16_t{-32768}).view(), "-32768");
  EXPECT_EQ(DecimalText(std::uint8_t{255}).view(), "255");
  EXPECT_EQ(DecimalText('A').view(), "65") << "a char is a number";
}

}  // namespace
