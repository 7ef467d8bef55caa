/*
 * Works out minutes used and left from the session's start time and the clock.
 */
#include "door/session/door_time.h"

#include "door/session/door_session.h"
#include "platform/time/clock.h"

// An earlier `to` means midnight has passed: from 86100 (23:55) to 300 (00:05) gives 300 + 86400 -
// 86100 = 600 seconds.
std::int32_t SecondsBetween(std::int32_t from, std::int32_t to) {
  return to >= from ? to - from : to + 86400 - from;
}

std::int32_t SecondsOfDayNow() {
  platform::TimeOfDay now = platform::GetClock().Now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::int16_t DoorTimeOn() {
  const StartTimeOfDay& start = Door().StartTime;
  std::int32_t started = start.hour * 3600 + start.minute * 60 + start.second;
  return static_cast<std::int16_t>(SecondsBetween(started, SecondsOfDayNow()) / 60);
}

std::int16_t DoorTimeLeft() { return static_cast<std::int16_t>(Door().MinutesAllowed - DoorTimeOn()); }
