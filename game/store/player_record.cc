/*
 * Turns a player record into its stored bytes and back through one shared set of offsets, and
 * changes its score, name and date in memory without touching the disk.
 */
#include "game/store/player_record.h"

#include <limits>

#include "platform/text/byte_codec.h"
#include "platform/text/upper_case.h"

void EncodePlayerRecord(const PlayerRecord& record, std::uint8_t* out) {
  PutString(out + kPlayerNameAt, record.Name);
  PutU16(out + kPlayerMonthAt, record.Month);
  PutU16(out + kPlayerDayAt, record.Day);
  PutU16(out + kPlayerYearAt, record.Year);
  PutI32(out + kPlayerScoreAt, record.Score);
  // The cast keeps a negative count's bits: -1 is stored as FF FF, and the cast back in
  // DecodePlayerRecord makes it -1 again.
  PutU16(out + kPlayerDaysPlayedAt, static_cast<std::uint16_t>(record.DaysPlayed));
  PutU16(out + kPlayerMakeupsTodayAt, static_cast<std::uint16_t>(record.MakeupsToday));
}

PlayerRecord DecodePlayerRecord(const std::uint8_t* in) {
  PlayerRecord record;
  record.Name = GetString<25>(in + kPlayerNameAt);
  record.Month = GetU16(in + kPlayerMonthAt);
  record.Day = GetU16(in + kPlayerDayAt);
  record.Year = GetU16(in + kPlayerYearAt);
  record.Score = GetI32(in + kPlayerScoreAt);
  record.DaysPlayed = static_cast<std::int16_t>(GetU16(in + kPlayerDaysPlayedAt));
  record.MakeupsToday = static_cast<std::int16_t>(GetU16(in + kPlayerMakeupsTodayAt));
  return record;
}

void AddToScore(PlayerRecord& record, std::int32_t points) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  // Compares before adding, because signed overflow is undefined: with Score 2147483600 and 100
  // points the limit is 2147483547, so the score becomes kLargest.
  record.Score = record.Score > kLargest - points ? kLargest : record.Score + points;
}

FixedString<25> PlayerRecordName(std::string_view caller_name) {
  String name = caller_name;
  platform::UpperCaseInPlace(name);
  return FixedString<25>(name.view());
}

void SetPlayerRecordDate(PlayerRecord& record, const platform::CalendarDate& today) {
  record.Month = static_cast<std::uint16_t>(today.month);
  record.Day = static_cast<std::uint16_t>(today.day);
  record.Year = static_cast<std::uint16_t>(today.year);
}
