// "history.dat": the all-time best, the last game's winner and the date of the last check.
#pragma once

#include <cstdint>

#include "platform/fixed_string.h"

struct History {
  String BestName;
  std::int32_t BestScore = 0;
  String LastWinnerName;
  std::int32_t LastWinnerScore = 0;
  std::int16_t CheckMonth = 0;
  std::int16_t CheckDay = 0;
};

// Reads the six lines into Game().history (creating an empty file when missing).
void ReadHistory();
// Writes the six lines, with `check_month` and `check_day` as the last two.
void WriteHistory(std::int16_t check_month, std::int16_t check_day);
// Once at start-up: ends the current game when it is over.
void CheckGameEnd();
