/*
 * Checks the comparison's verdict and its exact message over a table of pairs: equal, changed, and
 * cut short on either side.
 */
#include "tests/support/same_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {
namespace {

TEST(SameBytesTest, AFailureTellsTheFirstDifferenceAndTheSizesOnly) {
  // As large as a big bank, so a message that printed either side whole could not match the short
  // expected text.
  const std::string bank(8'000'000, 'q');
  std::string changed = bank;
  changed[5'000'000] = '\x01';
  struct Case {
    const char* name;
    std::string actual;
    std::string expected;
    const char* message;  // "" for success
  };
  // The windows follow from eight bytes each way: offset 5000000 starts at 4999992, offset 11 at
  // 3. The string with a leading zero byte needs its explicit length, since a plain literal would
  // end at that byte and be empty.
  const Case cases[] = {
      {"equal", bank, bank, ""},
      {"both empty", "", "", ""},
      {"one byte changed deep inside", changed, bank,
       "the bytes differ at offset 5000000 (actual 8000000 bytes, expected 8000000)\n"
       "  actual   from offset 4999992: 71 71 71 71 71 71 71 71 [01] 71 71 71 71 71 71 71 71\n"
       "  expected from offset 4999992: 71 71 71 71 71 71 71 71 [71] 71 71 71 71 71 71 71 71"},
      {"at the first byte", std::string("\x00\xff", 2), "\x01\xff",
       "the bytes differ at offset 0 (actual 2 bytes, expected 2)\n"
       "  actual   from offset 0: [00] ff (end)\n"
       "  expected from offset 0: [01] ff (end)"},
      {"the actual cut short", "abcdefghijk", "abcdefghijkl",
       "the bytes differ at offset 11 (actual 11 bytes, expected 12)\n"
       "  actual   from offset 3: 64 65 66 67 68 69 6a 6b [(end)]\n"
       "  expected from offset 3: 64 65 66 67 68 69 6a 6b [6c] (end)"},
      {"the actual longer", "ab", "a",
       "the bytes differ at offset 1 (actual 2 bytes, expected 1)\n"
       "  actual   from offset 0: 61 [62] (end)\n"
       "  expected from offset 0: 61 [(end)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ::testing::AssertionResult result = SameBytes(c.actual, c.expected);
    // An empty message in the table stands for success, so this line checks the verdict and the
    // next one the whole text.
    EXPECT_EQ(static_cast<bool>(result), std::string(c.message).empty());
    EXPECT_EQ(std::string(result.message()), c.message);
  }
}

}  // namespace
}  // namespace testing_support
