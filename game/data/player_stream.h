// The player file read and written in blocks of records, so that a save into a file of
// thousands of players costs little more than copying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/data/player_file.h"
#include "platform/dos_file.h"

// Whole records from the start of a player file; a partial record at the end is not read.
class PlayerFileReader {
 public:
  // kDosFileNotFound (and the other DOS errors) when the file cannot be opened.
  int Open(std::string_view dos_name);
  // The next record; false at the end. An I/O failure ends the program.
  bool Next(PlayerRecord& record);
  // The next record's 40 bytes as stored (valid until the next call), or nullptr at the end.
  const std::uint8_t* NextBytes();
  std::int32_t record_count() const { return count_; }

 private:
  static constexpr std::int32_t kBlockRecords = 400;

  String name_;
  std::int32_t count_ = 0;
  std::int32_t next_ = 0;        // index of the next record to give
  std::int32_t block_start_ = 0;  // index of the first record in the buffer
  std::int32_t block_count_ = 0;
  std::uint8_t buffer_[kBlockRecords * kPlayerRecordSize];
};

// A new player file, written in blocks; Finish() flushes and closes it.
class PlayerFileWriter {
 public:
  void Create(std::string_view dos_name);  // an I/O failure ends the program
  void Add(const PlayerRecord& record);
  void AddBytes(const std::uint8_t* record);  // 40 bytes, written as they are
  void Finish();

 private:
  platform::TextFile file_;  // used only for its buffered byte output
};
