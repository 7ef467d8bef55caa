// The sysop's status line on local rows 24-25: the caller's data or the sysop key help.
// Only the local screen shows it.
#pragma once

#include <cstdint>

// Draws the status line; with `clear` the two rows are blanked first.
void DoorStatusLine(bool clear);
// Whole minutes since the door started.
std::int16_t DoorTimeOn();
void HideCursor();
void ShowCursor();

// Elapsed whole seconds from `from` to `to` (seconds since midnight), allowing one midnight.
std::int32_t SecondsBetween(std::int32_t from, std::int32_t to);
// Seconds since midnight now, from the platform clock.
std::int32_t SecondsOfDayNow();
