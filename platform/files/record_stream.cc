/*
 * Moves fixed-size records between a file and a borrowed block, so that one file call serves many
 * records. Both streams open through one private routine that checks the block is free, opens the
 * file and only then takes the block, so a failed open leaves it free for others. Without a header
 * the file is addressed in records, with one in bytes. The reader refills the block as its index
 * passes the end of it; the writer fills slots and writes them out when the block is full or on
 * Flush.
 */
#include "platform/files/record_stream.h"

#include <cstring>

namespace platform {

// Both divisions round down: 100-byte records in a 4096-byte block addressed by the byte give 100
// units per record and 40 records, with 96 bytes left idle. The block must hold at least one
// record.
void RecordBlock::Lend(std::size_t record_size, std::size_t unit, RecordLayout& layout) {
  lent_ = true;
  layout.record_size = record_size;
  layout.units_per_record = static_cast<std::int32_t>(record_size / unit);
  layout.block_records = static_cast<std::int32_t>(bytes_.size() / record_size);
}

// ---------------------------------------------------------------------------------------------
// RecordReader

RecordReader::~RecordReader() { Close(); }

int RecordReader::Open(std::string_view dos_name, std::size_t record_size, RecordBlock& block) {
  const int error = OpenIn(dos_name, record_size, record_size, block);
  if (error == kDosOk) BeginRecords();
  return error;
}

int RecordReader::OpenWithHeader(std::string_view dos_name, std::size_t record_size, RecordBlock& block) {
  return OpenIn(dos_name, record_size, 1, block);
}

int RecordReader::OpenIn(std::string_view dos_name, std::size_t record_size, std::size_t unit, RecordBlock& block) {
  // Closing first gives back this reader's own block, so the same one can be lent to it again
  // below.
  Close();
  if (block.lent_) return kDosTooManyOpenFiles;
  const int error = file_.Open(dos_name, unit, RecordFile::Mode::kRead);
  if (error != kDosOk) return error;
  block.Lend(record_size, unit, layout_);
  block_ = &block;
  return kDosOk;
}

int RecordReader::ReadHeader(std::uint8_t* out, std::size_t size, std::size_t& got) {
  std::int32_t read = 0;
  const int error = file_.ReadRecords(out, static_cast<std::int32_t>(size), read);
  got = static_cast<std::size_t>(read);
  // Successive header reads add up here; the sum is where record 0 begins, for BeginRecords and
  // Seek alike.
  header_units_ += read;
  return error;
}

void RecordReader::BeginRecords() {
  const std::int32_t units = file_.RecordCount() - header_units_;
  // With a 50-byte header and 100-byte records, 1075 bytes give 1025 / 100 = 10 records.
  count_ = units > 0 ? units / layout_.units_per_record : 0;
}

int RecordReader::Close() {
  const int error = file_.is_open() ? file_.Close() : kDosOk;
  if (block_ != nullptr) block_->lent_ = false;
  block_ = nullptr;
  header_units_ = count_ = next_ = block_start_ = block_count_ = 0;
  cut_short_ = false;
  return error;
}

bool RecordReader::ReadBlock(int& error) {
  if (next_ >= count_) return false;
  if (next_ < block_start_ + block_count_) return true;
  // The last block may be short: 100 records in blocks of 40 are read as 40, 40 and 20.
  const std::int32_t wanted = count_ - next_ < layout_.block_records ? count_ - next_ : layout_.block_records;
  std::int32_t got = 0;
  int failure = file_.ReadRecords(block_->bytes_.data(), wanted * layout_.units_per_record, got);
  cut_short_ = failure == kDosOk && got != wanted * layout_.units_per_record;
  if (cut_short_) failure = kDosReadPastEnd;
  if (failure != kDosOk) {
    error = failure;
    // Ending the walk here makes later calls return nullptr without reading again or touching the
    // error, and Seek cannot go past this point.
    count_ = next_;
    return false;
  }
  block_start_ = next_;
  block_count_ = wanted;
  return true;
}

const std::uint8_t* RecordReader::NextBytes(int& error) {
  if (!ReadBlock(error)) return nullptr;
  const std::uint8_t* bytes = block_->bytes_.data() + static_cast<std::size_t>(next_ - block_start_) * layout_.record_size;
  ++next_;
  return bytes;
}

const std::uint8_t* RecordReader::NextBlock(std::int32_t& count, int& error) {
  count = 0;
  if (!ReadBlock(error)) return nullptr;
  const std::uint8_t* bytes = block_->bytes_.data() + static_cast<std::size_t>(next_ - block_start_) * layout_.record_size;
  // After NextBytes gave 3 of a block's 40 records, this gives the other 37.
  count = block_start_ + block_count_ - next_;
  next_ += count;
  return bytes;
}

int RecordReader::Seek(std::int32_t index) {
  next_ = index < 0 ? 0 : index > count_ ? count_ : index;
  block_start_ = next_;
  // An empty block forces a fresh read at the new position, even for a record that was already in
  // memory.
  block_count_ = 0;
  return file_.is_open() ? file_.Seek(header_units_ + next_ * layout_.units_per_record) : kDosOk;
}

std::int32_t RecordReader::IndexOf(const std::uint8_t* record) const {
  // A record at byte 200 of a block that starts at index 40, with 100-byte records, is number 42.
  // Seek moves the start, so ask before seeking.
  return block_start_ + static_cast<std::int32_t>(static_cast<std::size_t>(record - block_->bytes_.data()) / layout_.record_size);
}

// ---------------------------------------------------------------------------------------------
// RecordWriter

RecordWriter::~RecordWriter() {
  if (file_.is_open()) file_.Close();
  if (block_ != nullptr) block_->lent_ = false;
}

int RecordWriter::Create(std::string_view dos_name, std::size_t record_size, RecordBlock& block) {
  return CreateIn(dos_name, record_size, record_size, block);
}

int RecordWriter::CreateWithHeader(std::string_view dos_name, std::size_t record_size, RecordBlock& block) {
  return CreateIn(dos_name, record_size, 1, block);
}

int RecordWriter::OverwriteWithHeader(std::string_view dos_name, std::size_t record_size, RecordBlock& block) {
  return CreateIn(dos_name, record_size, 1, block, true);
}

int RecordWriter::CreateIn(std::string_view dos_name, std::size_t record_size, std::size_t unit, RecordBlock& block,
                           bool overwrite) {
  if (block.lent_) return error_ = kDosTooManyOpenFiles;
  // The not-found value stands for an open that was not tried, so a plain create and a failed
  // overwrite both go on to Create.
  error_ = overwrite ? file_.Open(dos_name, unit, RecordFile::Mode::kReadWrite) : kDosFileNotFound;
  if (error_ != kDosOk) error_ = file_.Create(dos_name, unit);
  if (error_ != kDosOk) return error_;
  block.Lend(record_size, unit, layout_);
  block_ = &block;
  buffered_ = 0;
  return kDosOk;
}

int RecordWriter::WriteHeader(const std::uint8_t* bytes, std::size_t size) {
  if (error_ != kDosOk) return error_;
  return error_ = file_.WriteRecords(bytes, static_cast<std::int32_t>(size));
}

std::uint8_t* RecordWriter::Next() {
  if (error_ != kDosOk) return nullptr;
  if (buffered_ == layout_.block_records && Flush() != kDosOk) return nullptr;
  // The slot counts as buffered at once, so it must be filled before the next Flush or Next.
  return block_->bytes_.data() + static_cast<std::size_t>(buffered_++) * layout_.record_size;
}

int RecordWriter::Add(const std::uint8_t* record) {
  std::uint8_t* at = Next();
  if (at == nullptr) return error_;
  std::memcpy(at, record, layout_.record_size);
  return kDosOk;
}

int RecordWriter::Flush() {
  if (error_ != kDosOk) return error_;
  error_ = file_.WriteRecords(block_->bytes_.data(), buffered_ * layout_.units_per_record);
  buffered_ = 0;
  return error_;
}

int RecordWriter::CutAtEnd() {
  if (error_ != kDosOk) return error_;
  return error_ = file_.TruncateAtPosition();
}

int RecordWriter::Sync() {
  if (error_ != kDosOk) return error_;
  return error_ = file_.Sync();
}

// Records still in the block are not written here; Flush has to come first.
int RecordWriter::Close() {
  const int closed = file_.Close();
  if (error_ == kDosOk) error_ = closed;
  return closed;
}

}  // namespace platform
