/*
 * Checks which LF and NUL bytes EnterFilter drops, by feeding it reads and joining what each call
 * leaves at the front of the buffer. The first test varies how the bytes are split into reads
 * while no time passes; the second moves a fake clock between reads to probe the time limit.
 */
#include "platform/line/enter_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace {

struct EnterCase {
  const char* name;
  std::string received;
  std::string keys;
};

// Strings containing a NUL are built with an explicit length, because a plain literal would end
// there. In CR LF LF NUL the first LF is dropped and clears the after-CR state, so the second LF
// and the NUL both stay.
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
  testing_support::FakeClock clock;  // the reads come at once, however slow the machine
  for (const EnterCase& c : kEnters) {
    // A piece of 100 delivers the whole case in one read. A piece of 1 puts the CR and its LF in
    // separate calls, so the filter must remember the CR between them.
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

// Reads apart in time: the LF or NUL of an Enter comes with its CR, within a few milliseconds; one
// that comes later was typed, and is a key (a "hit a key" pause answered with Ctrl-J).
TEST(EnterFilter, OnlyAnLfOrNulThatComesWithTheCrIsDropped) {
  struct Read {
    std::uint64_t after_ms;  // since the read before
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Read> reads;
    std::string keys;
  };
  const std::uint64_t limit = platform::EnterFilter::kPairWithinMs;
  // With the limit at 10 ms, the empty read comes 8 ms after the CR and the LF 3 ms later. That
  // makes 11 ms, so the LF is kept: an empty read neither restarts the time nor forgets the CR.
  const Case cases[] = {
      {"LF in the next read, 3 ms on", {{0, "a\r"}, {3, "\n"}}, "a\r"},
      {"LF at the limit", {{0, "\r"}, {limit, "\n"}}, "\r"},
      {"LF just past the limit", {{0, "\r"}, {limit + 1, "\n"}}, "\r\n"},
      {"NUL a minute after the Enter", {{0, "\r"}, {60000, std::string(1, '\0')}}, std::string("\r\0", 2)},
      {"an empty read keeps the CR's time", {{0, "\r"}, {limit - 2, ""}, {3, "\n"}}, "\r\n"},
      {"an empty read right after", {{0, "\r"}, {1, ""}, {1, "\n"}}, "\r"},
      {"CR LF in one read, long after the last key", {{0, "x"}, {60000, "\r\n"}}, "x\r"},
      {"a later Enter counts from its own CR", {{0, "\r"}, {60000, "\r"}, {2, "\n"}}, "\r\r"},
      {"a CR inside a read gives no time to the next", {{0, "\ra"}, {1, "\n"}}, "\ra\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeClock clock;
    // A fresh filter for each case, so a CR that ended one case cannot swallow the first byte of
    // the next.
    platform::EnterFilter filter;
    std::string keys;
    // Taken by copy, because Receive edits the bytes in place and the table is const.
    for (Read read : c.reads) {
      clock.Advance(read.after_ms);
      std::size_t kept = filter.Receive(reinterpret_cast<std::uint8_t*>(read.bytes.data()), read.bytes.size());
      keys += read.bytes.substr(0, kept);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

}  // namespace
