// The player file read and written in large blocks through one open file each
// (platform/files/record_stream.h), so that a save into a file of a million players costs little
// more than copying it once. An I/O failure ends the program, as every failure of the game's own
// files does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/store/player_record.h"
#include "platform/files/dos_file.h"
#include "platform/files/record_stream.h"

// Records read and written per system call: 128,000 bytes, large enough that the calls cost
// little beside the copying, small enough to leave the session its memory.
constexpr std::int32_t kPlayerBlockRecords = 3200;

// Whole records from the start of a player file; a partial record at the end is not read. The
// block is one static buffer: one reader may be open at a time.
class PlayerFileReader {
 public:
  PlayerFileReader() = default;
  ~PlayerFileReader();  // closes
  PlayerFileReader(const PlayerFileReader&) = delete;
  PlayerFileReader& operator=(const PlayerFileReader&) = delete;

  // kDosFileNotFound (and the other DOS errors) when the file cannot be opened;
  // kDosTooManyOpenFiles while another reader is open.
  int Open(std::string_view dos_name);
  // The next record; false at the end. An I/O failure ends the program.
  bool Next(PlayerRecord& record);
  // The next record's 40 bytes as stored (valid until the next call), or nullptr at the end.
  const std::uint8_t* NextBytes();
  // The records not yet given of the current block, or the next block's when none is left
  // there: `count` whole records (at most kPlayerBlockRecords) as stored, valid until the next
  // call, all counted as given. nullptr and 0 at the end.
  const std::uint8_t* NextBlock(std::int32_t& count);
  std::int32_t record_count() const { return reader_.record_count(); }
  // The next record given is the one at `index` (0 to record_count()).
  void Seek(std::int32_t index);
  // The index in the file of a record that NextBytes or NextBlock gave from the current block.
  std::int32_t IndexOf(const std::uint8_t* record) const;
  // Closes the file. Until then a file renamed over it keeps its data (and the cost of freeing
  // it) alive.
  void Close();

 private:
  // Ends the program after a failed read (`error`).
  [[noreturn]] void Failed(int error) const;

  platform::RecordReader reader_;
  String name_;
};

// A new player file, written in blocks of one static buffer (one writer at a time). Finish()
// writes the rest, brings the file to the disk and closes it.
class PlayerFileWriter {
 public:
  PlayerFileWriter() = default;
  ~PlayerFileWriter();  // releases the block; a file not finished is closed as it stands
  PlayerFileWriter(const PlayerFileWriter&) = delete;
  PlayerFileWriter& operator=(const PlayerFileWriter&) = delete;

  void Create(std::string_view dos_name);  // an I/O failure ends the program
  void Add(const PlayerRecord& record);  // encoded in its place in the block
  void AddBytes(const std::uint8_t* record);  // 40 bytes, written as they are
  void Finish();

 private:
  platform::RecordWriter writer_;
};
