// The player record's 40 bytes.
#include "game/store/player_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(PlayerRecordTest, LayoutIsFieldByFieldLittleEndian) {
  PlayerRecord record;
  record.Name = "ANN";
  // The two bytes differ, so a swapped byte order would show in the comparison.
  record.Month = 0x0102;
  record.Day = 0x0304;
  record.Year = 2026;  // 07EAh
  record.Score = -2;
  record.DaysPlayed = 0x1234;
  record.MakeupsToday = -1;
  std::uint8_t bytes[kPlayerRecordSize];
  // Filled with a value no field here produces, so that a byte the encoder leaves unwritten fails
  // the comparison, above all the 22 name bytes after "ANN", which must be zero.
  std::fill(std::begin(bytes), std::end(bytes), 0xAA);
  EncodePlayerRecord(record, bytes);

  const std::uint8_t expected[kPlayerRecordSize] = {
      3, 'A', 'N', 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x02, 0x01, 0x04, 0x03, 0xEA, 0x07, 0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + kPlayerRecordSize),
            std::vector<std::uint8_t>(expected, expected + kPlayerRecordSize));

  PlayerRecord back = DecodePlayerRecord(bytes);
  EXPECT_EQ(back.Name, "ANN");
  EXPECT_EQ(back.Score, -2);
  EXPECT_EQ(back.MakeupsToday, -1);
  EXPECT_EQ(back.Year, 2026);
}

TEST(PlayerRecordTest, CorruptNameLengthStaysInsideTheField) {
  std::uint8_t bytes[kPlayerRecordSize] = {};
  // A length byte beyond the field's 25 characters: the decoder must cut it to 25, or the name
  // would run on into the month and past the record's 40 bytes.
  bytes[0] = 200;
  for (int i = 1; i <= 25; ++i) bytes[i] = 'X';
  bytes[26] = 7;  // Month, right after the name field
  PlayerRecord record = DecodePlayerRecord(bytes);
  EXPECT_EQ(record.Name, std::string(25, 'X'));
  EXPECT_EQ(record.Month, 7);
}

}  // namespace
