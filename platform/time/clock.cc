/*
 * Supplies the system's time through a replaceable Clock and derives the BIOS tick count from it.
 * Both tick functions read the installed clock, so a fake one drives them too.
 */
#include "platform/time/clock.h"

#include <time.h>

namespace platform {

namespace {

class RealClock : public Clock {
 public:
  TimeOfDay Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A hundredth of a second is 10,000,000 ns, giving 0-99.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
  }

  CalendarDate Today() override {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // The C library counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
  }

  std::int64_t UnixSeconds() override { return static_cast<std::int64_t>(time(nullptr)); }

  std::uint64_t MonotonicMs() override { return Milliseconds(CLOCK_MONOTONIC); }
  std::uint64_t CoarseMonotonicMs() override { return Milliseconds(CLOCK_MONOTONIC_COARSE); }

 private:
  static std::uint64_t Milliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
  }
};

RealClock real_clock;
Clock* installed = &real_clock;

}  // namespace

Clock& GetClock() { return *installed; }

void InstallClock(Clock* clock) { installed = clock ? clock : &real_clock; }

namespace {

// 1193182 Hz / 65536 = 18.2065 ticks a second.
constexpr std::uint64_t kTickHz = 1'193'182;
// This is 65536 * 1000, so milliseconds * kTickHz / kMsTickDivisor gives whole ticks: 1000 ms make
// 18.
constexpr std::uint64_t kMsTickDivisor = 65'536'000;

}  // namespace

std::uint16_t BiosTickCount() {
  // The cast wraps the count to 0 after 65535.
  return static_cast<std::uint16_t>(GetClock().CoarseMonotonicMs() * kTickHz / kMsTickDivisor);
}

std::uint64_t CoarseMsAfterBiosTicks(int ticks) {
  // The count stays 64 bits wide here, so the target never wraps as BiosTickCount does. From 0 ms,
  // one tick gives 66729181 / 1193182 = 55 ms; at 54 ms the count is still 0.
  const std::uint64_t now_tick = GetClock().CoarseMonotonicMs() * kTickHz / kMsTickDivisor;
  const std::uint64_t target = now_tick + static_cast<std::uint64_t>(ticks > 0 ? ticks : 0);
  // The first millisecond whose tick count has reached the target.
  return (target * kMsTickDivisor + kTickHz - 1) / kTickHz;
}

}  // namespace platform
