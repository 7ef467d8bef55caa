#include "platform/line/utf8_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fakes.h"
#include "tests/support/loopback_wire.h"

namespace {

struct ProbeCase {
  const char* name;
  std::string reply;  // what the terminal sends back
  bool carrier;
  bool utf8;
  bool waits_whole_time;
};

const ProbeCase kProbes[] = {
    {"a UTF-8 terminal has moved one column", "\x1b[24;2R", true, true, false},
    {"a code page 437 terminal has moved two", "\x1b[24;3R", true, false, false},
    {"keys typed before the report are passed over", "ab\x1b[x\x1b[1;2R", true, true, false},
    {"no reply within the time", "", true, false, true},
    {"garbage holds no report", "\x1b[1;2H\x1b[2J\xc3\xa9R;2", true, false, true},
    {"a report cut short", "\x1b[1;2", true, false, true},
    {"a report of another column", "\x1b[1;12R", true, false, false},
    {"the line drops", "", false, false, false},
};

// The check's wait goes through the wait point's sleeper, so on a fake clock the whole time
// passes at once.
TEST(Utf8Probe, TheReportedColumnTellsAUtf8Terminal) {
  for (const ProbeCase& c : kProbes) {
    SCOPED_TRACE(c.name);
    testing_support::FakeClock clock;
    testing_support::FakeSleeper sleeper(clock);
    testing_support::LoopbackWire wire;
    wire.carrier = c.carrier;
    wire.Feed(c.reply);
    EXPECT_EQ(platform::AnswersAsUtf8(wire), c.utf8);
    // Whatever the answer, the probe's character is erased again.
    EXPECT_EQ(wire.sent(), std::string(platform::kUtf8Probe) + platform::kUtf8ProbeErase);
    if (c.waits_whole_time) {
      EXPECT_GE(clock.MonotonicMs(), static_cast<std::uint64_t>(platform::kUtf8CheckMs));
      EXPECT_LE(clock.MonotonicMs(), static_cast<std::uint64_t>(platform::kUtf8CheckMs) + 1);
    } else {
      EXPECT_EQ(sleeper.waits(), 0);
    }
  }
}

}  // namespace
