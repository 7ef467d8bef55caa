// The player file "user.dat": 40-byte records in descending score order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text/fixed_string.h"

struct PlayerRecord {
  FixedString<25> Name;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t Year = 0;
  std::int32_t Score = 0;
  std::int16_t DaysPlayed = 0;
  std::int16_t MakeupsToday = 0;
};

constexpr std::size_t kPlayerRecordSize = 40;

void EncodePlayerRecord(const PlayerRecord& record, std::uint8_t* out);  // 40 bytes
PlayerRecord DecodePlayerRecord(const std::uint8_t* in);                  // 40 bytes

// Adds `points` (0 or more) to the record's Score; a score stops at 2147483647 instead of wrapping.
void AddToScore(PlayerRecord& record, std::int32_t points);

// The first records of the player file as the last SavePlayer wrote them (at most ten), while
// the shared files' lock that save ran under is still held: nobody can have changed the file
// since, so the bulletins need not read it again. nullptr otherwise.
struct SavedTopTen {
  PlayerRecord Records[10];
  int Count = 0;
};
const SavedTopTen* TopTenOfLastSave();

void LoadGameData();
void SavePlayer();
void KeepPlayerCopy();
void RestorePlayerCopy();
