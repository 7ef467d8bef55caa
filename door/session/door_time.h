// The caller's time in the door: minutes on and minutes left, from the platform clock and the
// session's start time and allowance. Times of day are seconds since midnight.
#pragma once

#include <cstdint>

// Whole minutes since the door started (the start may lie before one midnight).
std::int16_t DoorTimeOn();
// Minutes left: MinutesAllowed - DoorTimeOn.
std::int16_t DoorTimeLeft();

// Elapsed whole seconds from `from` to `to` (seconds since midnight), allowing one midnight.
std::int32_t SecondsBetween(std::int32_t from, std::int32_t to);
// Seconds since midnight now, from the platform clock.
std::int32_t SecondsOfDayNow();
