/*
 * Checks that upper-casing leaves accented letters and punctuation alone.
 */
#include "platform/text/upper_case.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UpperCaseTest, ChangesOnlyAToZ) {
  // Backquote and { border a-z, @ and [ border A-Z.
  EXPECT_EQ(UpperCase("abc xyz `{@[ 09").view(), "ABC XYZ `{@[ 09");
  EXPECT_EQ(UpperCase("\x84\x94\x81 mixed Case").view(), "\x84\x94\x81 MIXED CASE");
  EXPECT_EQ(UpperCase("").view(), "");
}

}  // namespace
}  // namespace platform
