// A file of fixed-size records read and written in large blocks through one open file, so that
// a walk through a file of a million records costs little more than copying it once. The block
// is lent by its owner (RecordBlock: static, so that nothing is allocated) to one open stream at
// a time. Each call gives a DOS error; what to do about one is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/files/dos_file.h"

namespace platform {

// How a stream addresses its file and fills its block.
struct RecordLayout {
  std::size_t record_size = 0;
  std::int32_t units_per_record = 1;  // of the file's addressing: a record, or a byte
  std::int32_t block_records = 0;     // whole records the block holds
};

// The buffer of one open stream, lent to one at a time. StaticRecordBlock holds the bytes.
class RecordBlock {
 public:
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;

 protected:
  explicit RecordBlock(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

 private:
  friend class RecordReader;
  friend class RecordWriter;
  // Lends the block to a stream of records of `record_size` bytes, its file addressed in units of
  // `unit` bytes. REQUIRES: not lent (a stream looks before it opens its file).
  void Lend(std::size_t record_size, std::size_t unit, RecordLayout& layout);

  std::span<std::uint8_t> bytes_;
  bool lent_ = false;
};

template <std::size_t Bytes>
class StaticRecordBlock : public RecordBlock {
 public:
  StaticRecordBlock() : RecordBlock(storage_) {}

 private:
  std::uint8_t storage_[Bytes];
};

// Whole records of a file in their order, a block at a time; a partial record at the end is not
// read. The file's length is taken when its records begin (a file read under the shared files'
// lock stays as found); one found shorter later is a failed read, never a shorter walk.
class RecordReader {
 public:
  RecordReader() = default;
  ~RecordReader();  // closes
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Opens a file of records from its first byte, `block` lent until Close (as many whole
  // records as it holds are read at once). The DOS error of the open; kDosTooManyOpenFiles
  // while another stream has the block.
  int Open(std::string_view dos_name, std::size_t record_size, RecordBlock& block);
  // As Open, for a file that begins with a header: ReadHeader reads it, then BeginRecords counts
  // the records after it. Such a file is read in bytes, so it holds at most 2 GB.
  int OpenWithHeader(std::string_view dos_name, std::size_t record_size, RecordBlock& block);
  // The next `size` bytes of the header into `out`; `got` of them were there. REQUIRES: opened
  // with a header, BeginRecords not yet called.
  int ReadHeader(std::uint8_t* out, std::size_t size, std::size_t& got);
  void BeginRecords();

  std::int32_t record_count() const { return count_; }
  bool at_end() const { return next_ >= count_; }  // every record given (or a read failed)
  // The next record's bytes as stored (valid until the next call), or nullptr at the end and
  // after a failure; `error` is set when a read fails (and left as it is otherwise).
  const std::uint8_t* NextBytes(int& error);
  // The records not yet given of the current block, or the next block's when none is left
  // there: `count` whole records as stored, valid until the next call, all counted as given.
  // nullptr and 0 at the end and after a failure (`error` as NextBytes sets it).
  const std::uint8_t* NextBlock(std::int32_t& count, int& error);
  // The next record given is the one at `index` (0 to record_count()).
  int Seek(std::int32_t index);
  // The index in the file of a record that NextBytes or NextBlock gave from the current block.
  std::int32_t IndexOf(const std::uint8_t* record) const;
  // The last failed read found fewer bytes than the file's length promised (kDosReadPastEnd,
  // not noted as a file failure: the caller says which file it was).
  bool cut_short() const { return cut_short_; }
  // Closes the file (its DOS error; kDosOk when none was open) and gives the block back. Until
  // then a file renamed over it keeps its data (and the cost of freeing it) alive.
  int Close();

 private:
  int OpenIn(std::string_view dos_name, std::size_t record_size, std::size_t unit, RecordBlock& block);
  bool ReadBlock(int& error);  // the next block once the current one is given; false at the end

  RecordFile file_;
  RecordBlock* block_ = nullptr;  // while open
  RecordLayout layout_;
  std::int32_t header_units_ = 0;
  std::int32_t count_ = 0;
  std::int32_t next_ = 0;         // index of the next record to give
  std::int32_t block_start_ = 0;  // index of the first record in the block
  std::int32_t block_count_ = 0;
  bool cut_short_ = false;
};

// A new file of records, written a block at a time. After the first failure every call but Close
// does nothing and gives it again (error()).
class RecordWriter {
 public:
  RecordWriter() = default;
  ~RecordWriter();  // a file not closed is closed as it stands; the block is given back
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Creates (or empties) the file, `block` lent until the writer ends; kDosTooManyOpenFiles
  // while another stream has the block.
  int Create(std::string_view dos_name, std::size_t record_size, RecordBlock& block);
  // As Create, for a file that begins with a header, written by WriteHeader before any record.
  int CreateWithHeader(std::string_view dos_name, std::size_t record_size, RecordBlock& block);
  // As CreateWithHeader, but a file that is there is written over from its start in place (its
  // room on the disk serves again, none is freed or newly taken); CutAtEnd ends it.
  int OverwriteWithHeader(std::string_view dos_name, std::size_t record_size, RecordBlock& block);
  int WriteHeader(const std::uint8_t* bytes, std::size_t size);
  // The place of the next record in the block, to be filled whole by the caller (the block is
  // written first when it is full); nullptr after a failure.
  std::uint8_t* Next();
  int Add(const std::uint8_t* record);  // record_size bytes, copied
  // Writes what the block holds.
  int Flush();
  int CutAtEnd();  // after Flush: what the file held past what was written goes
  int Sync();   // brings the file to the disk
  // Closes the file, after a failure too (its own DOS error; error() keeps the first). The block
  // stays lent until the writer ends.
  int Close();
  bool is_open() const { return file_.is_open(); }
  int error() const { return error_; }

 private:
  int CreateIn(std::string_view dos_name, std::size_t record_size, std::size_t unit, RecordBlock& block,
               bool overwrite = false);

  RecordFile file_;
  RecordBlock* block_ = nullptr;
  RecordLayout layout_;
  std::int32_t buffered_ = 0;
  int error_ = kDosOk;
};

}  // namespace platform
