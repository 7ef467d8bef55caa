// Time of day, date and monotonic time. Everything that reads the time goes through the
// installed Clock, so tests run every time limit against a fake. The clock only tells the time;
// the program waits at the wait point (platform/time/wait_point.h).
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

struct CalendarDate {
  int year = 0;
  int month = 0;        // 1-12
  int day = 0;          // 1-31
  int day_of_week = 0;  // 0 Sunday - 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
  virtual CalendarDate Today() = 0;
  // The wall clock in seconds since 1970-01-01 00:00 UTC, for times stored in files.
  virtual std::int64_t UnixSeconds() = 0;
  // Milliseconds from an arbitrary start; never goes back.
  virtual std::uint64_t MonotonicMs() = 0;
  // The same time in the kernel's timer steps (a few milliseconds, never ahead of MonotonicMs),
  // at a fraction of the cost: for the tick counter and the rate limits that the serial line
  // consults at every byte.
  virtual std::uint64_t CoarseMonotonicMs() { return MonotonicMs(); }
};

// The installed clock (the real one unless a test installed another).
Clock& GetClock();
void InstallClock(Clock* clock);  // nullptr puts the real clock back

// The BIOS tick counter: 16 bits at 18.2065 Hz from the clock's coarse monotonic time.
std::uint16_t BiosTickCount();

// The coarse monotonic millisecond (Clock::CoarseMonotonicMs) at which BiosTickCount will have
// moved on `ticks` times from now: a wait counted in ticks sleeps until then rather than
// watching the count.
std::uint64_t CoarseMsAfterBiosTicks(int ticks);

}  // namespace platform
