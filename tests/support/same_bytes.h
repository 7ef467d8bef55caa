// Comparing files of many bytes (banks, player files) in tests: a failure says where the two
// differ instead of printing both whole, which for a full bank is megabytes of escapes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace testing_support {

// How many bytes a failure shows on each side of the first difference.
constexpr std::size_t kSameBytesContext = 8;

// Success when `actual` and `expected` hold the same bytes. Otherwise a failure that gives both
// sizes, the offset of the first byte that differs (the shorter's size when one is the start of
// the other), and of each side the bytes around it in hex, that byte in brackets, "(end)" where
// that side has ended. Used as EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), bank)).
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

}  // namespace testing_support
