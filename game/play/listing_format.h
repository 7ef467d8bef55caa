// The text forms in which the scoreboard and the bulletins list a player.
#pragma once

#include <cstdint>

#include "game/play/shown_text.h"
#include "game/store/player_file.h"
#include "platform/text/fixed_string.h"

// Appends the name as it is shown `where` (AppendShown), padded with blanks to 25 characters.
void AppendPaddedName(const PlayerRecord& player, ShownIn where, String& out);
// Appends Month/Day/Year, month and day as two digits with a leading "0" below 10, the year
// as stored.
void AppendPlayDate(const PlayerRecord& player, String& out);
// Appends one blank when the value is below 10, then the value.
void AppendDaysPlayed(std::int16_t days, String& out);
// Appends one blank for each of 10000000, 1000000, ..., 10 that the score is below (the digits
// follow, written by the caller).
void AppendScoreboardScoreBlanks(std::int32_t score, String& out);
// Appends the score right-aligned in `width` columns (a longer number runs on).
void AppendRightAligned(std::int32_t value, std::size_t width, String& out);
// Appends the decimal value.
void AppendDecimal(std::int32_t value, String& out);
