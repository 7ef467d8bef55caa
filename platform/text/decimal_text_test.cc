/*
 * Checks the decimal text made from a number, sign included.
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
  // Zero must still give one digit, and the minimum, with 11 characters, is the longest text
  // possible.
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {1000, "1000"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalText(c.value).view(), c.text) << c.value;
}

}  // namespace
