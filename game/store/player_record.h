// One record of the player file "user.dat" as a value, and its 40 bytes on the disk. The player
// file (player_file.h) and its block streams (player_stream.h) both build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/fixed_string.h"
#include "platform/time/clock.h"

struct PlayerRecord {
  FixedString<25> Name;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Year = 0;
  std::int32_t Score = 0;
  std::int16_t DaysPlayed = 0;
  std::int16_t MakeupsToday = 0;
};

// The stored layout, little-endian, field by field.
constexpr std::size_t kPlayerRecordSize = 40;
constexpr std::size_t kPlayerNameAt = 0;  // length byte, then 25 characters
constexpr std::size_t kPlayerMonthAt = 26;
constexpr std::size_t kPlayerDayAt = 28;
constexpr std::size_t kPlayerYearAt = 30;
constexpr std::size_t kPlayerScoreAt = 32;         // i32
constexpr std::size_t kPlayerDaysPlayedAt = 36;    // i16
constexpr std::size_t kPlayerMakeupsTodayAt = 38;  // i16

void EncodePlayerRecord(const PlayerRecord& record, std::uint8_t* out);  // 40 bytes
PlayerRecord DecodePlayerRecord(const std::uint8_t* in);                 // 40 bytes

// Adds `points` (0 or more) to the record's Score; a score stops at 2147483647 instead of wrapping.
void AddToScore(PlayerRecord& record, std::int32_t points);

// A caller's name as records hold it: upper-cased, cut to 25 characters.
FixedString<25> PlayerRecordName(std::string_view caller_name);
// Dates the record `today`.
void SetPlayerRecordDate(PlayerRecord& record, const platform::CalendarDate& today);
