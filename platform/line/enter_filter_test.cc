/*
 * Runs a table of received strings through a fresh filter, whole and byte by byte, and expects the
 * same keys both ways.
 */
#include "platform/line/enter_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EnterCase {
  const char* name;
  std::string received;
  std::string keys;
};

// Strings with a NUL inside give their length, as a plain literal would stop at the NUL.
const EnterCase kEnters[] = {
    {"CR alone is Enter", "ab\rc", "ab\rc"},
    {"CR LF is one Enter", "ab\r\nc", "ab\rc"},
    {"CR NUL is one Enter", std::string("ab\r\0c", 5), "ab\rc"},
    {"each of two Enters keeps its CR", "\r\n\r\n", "\r\r"},
    {"CR CR is two Enters", "\r\r\n", "\r\r"},
    {"a lone LF is a key", "a\nb", "a\nb"},
    {"a lone NUL is a key", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"only one byte after CR goes", std::string("\r\n\n\0", 4), std::string("\r\n\0", 3)},
    {"LF first, then CR", "\n\r", "\n\r"},
};

TEST(EnterFilter, AnLfOrNulStraightAfterACrIsPartOfTheEnter) {
  for (const EnterCase& c : kEnters) {
    // Pieces of 100 take a whole case in one call; pieces of 1 part a CR from its LF, so only the
    // flag kept between calls can join them.
    for (std::size_t piece : {std::size_t{100}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", byte by byte" : ""));
      platform::EnterFilter filter;
      std::string keys;
      for (std::size_t at = 0; at < c.received.size(); at += piece) {
        std::string chunk = c.received.substr(at, piece);
        std::size_t kept = filter.Receive(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
        keys += chunk.substr(0, kept);
      }
      EXPECT_EQ(keys, c.keys);
    }
  }
}

}  // namespace
