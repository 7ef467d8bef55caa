/*
 * Finds the first offset at which two byte strings differ and prints a short hex window around it
 * from each side. Both windows start at the same offset, so their columns line up for comparison.
 */
#include "tests/support/same_bytes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace testing_support {

namespace {

// The bytes of `bytes` from `from` up to `to` in hex, the one at `at` in brackets.
std::string HexAround(std::string_view bytes, std::size_t from, std::size_t at, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    if (!text.empty()) text += ' ';
    // One end mark is enough, so the loop stops there; it is bracketed when this side ended
    // exactly at the difference.
    if (i >= bytes.size()) {
      text += i == at ? "[(end)]" : "(end)";
      break;
    }
    char hex[3];
    // Without the cast a byte such as 0x80 would be negative where char is signed, and print as
    // "ff".
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
    text += i == at ? std::string("[") + hex + "]" : std::string(hex);
  }
  return text;
}

}  // namespace

::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  const std::size_t common = std::min(actual.size(), expected.size());
  // This form of mismatch checks only the first range's end, so that range is limited to the
  // shorter length.
  const std::size_t at =
      static_cast<std::size_t>(std::mismatch(actual.begin(), actual.begin() + common, expected.begin()).first -
                               actual.begin());
  // Reaching `common` alone is not equality: one side may go on.
  if (at == common && actual.size() == expected.size()) return ::testing::AssertionSuccess();
  // Avoids unsigned wrap-around near the start: a difference at 5 shows from 0, one at 11 from 3.
  const std::size_t from = at > kSameBytesContext ? at - kSameBytesContext : 0;
  const std::size_t to = at + kSameBytesContext + 1;
  return ::testing::AssertionFailure()
         << "the bytes differ at offset " << at << " (actual " << actual.size() << " bytes, expected "
         << expected.size() << ")\n"
         << "  actual   from offset " << from << ": " << HexAround(actual, from, at, to) << "\n"
         << "  expected from offset " << from << ": " << HexAround(expected, from, at, to);
}

}  // namespace testing_support
