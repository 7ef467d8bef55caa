// The scoring after a turn: the bonus for three right answers, the time bonus, the result
// screen and the offer to submit a question.
#pragma once

#include <cstdint>

#include "platform/time/clock.h"

// The time-bonus arithmetic over the turn's start and end times (minutes and seconds).
struct TimeBonus {
  bool timed = false;         // false: the times are too far apart for any bonus
  std::int16_t elapsed = 0;   // seconds, when timed
  std::int16_t points = 0;    // (60 - elapsed) x 10, when timed
};
TimeBonus ComputeTimeBonus(const platform::TimeOfDay& start, const platform::TimeOfDay& end);

// Scores the turn just played (Turn().CorrectCount, StartTime, EndTime) into the working record.
void ScoreTurn();
