#include "game/store/player_stream.h"

#include <cstring>

#include "game/store/check.h"

namespace {

constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kPlayerBlockRecords) * kPlayerRecordSize;

// Static, so that nothing is allocated; each is lent to one open reader or writer.
std::uint8_t read_block[kBlockBytes];
std::uint8_t write_block[kBlockBytes];
bool read_block_lent = false;
bool write_block_lent = false;

}  // namespace

PlayerFileReader::~PlayerFileReader() { Close(); }

int PlayerFileReader::Open(std::string_view dos_name) {
  Close();
  if (read_block_lent) return platform::kDosTooManyOpenFiles;
  int error = file_.Open(dos_name, kPlayerRecordSize, platform::RecordFile::Mode::kRead);
  if (error != platform::kDosOk) return error;
  read_block_lent = true;
  block_ = read_block;
  name_ = dos_name;
  // The file is read under the shared files' lock, so its length stays as found here.
  count_ = file_.RecordCount();
  next_ = 0;
  block_start_ = 0;
  block_count_ = 0;
  return platform::kDosOk;
}

void PlayerFileReader::Close() {
  if (file_.is_open()) file_.Close();
  if (block_ != nullptr) read_block_lent = false;
  block_ = nullptr;
  count_ = next_ = block_start_ = block_count_ = 0;
}

bool PlayerFileReader::Next(PlayerRecord& record) {
  const std::uint8_t* bytes = NextBytes();
  if (bytes == nullptr) return false;
  record = DecodePlayerRecord(bytes);
  return true;
}

bool PlayerFileReader::ReadBlock() {
  if (next_ >= count_) return false;
  if (next_ < block_start_ + block_count_) return true;
  const std::int32_t wanted = count_ - next_ < kPlayerBlockRecords ? count_ - next_ : kPlayerBlockRecords;
  std::int32_t got = 0;
  Check(file_.ReadRecords(block_, wanted, got));
  // A file cut short under the lock is a failed read, never a shorter walk.
  if (got != wanted) {
    platform::RuntimeError(
        platform::NoteFileFailure(platform::kDosReadPastEnd, "Reading %s failed.", name_));
  }
  block_start_ = next_;
  block_count_ = got;
  return true;
}

void PlayerFileReader::Seek(std::int32_t index) {
  next_ = index < 0 ? 0 : index > count_ ? count_ : index;
  block_start_ = next_;
  block_count_ = 0;
  if (file_.is_open()) Check(file_.Seek(next_));
}

std::int32_t PlayerFileReader::IndexOf(const std::uint8_t* record) const {
  return block_start_ +
         static_cast<std::int32_t>(static_cast<std::size_t>(record - block_) / kPlayerRecordSize);
}

const std::uint8_t* PlayerFileReader::NextBytes() {
  if (!ReadBlock()) return nullptr;
  const std::uint8_t* bytes = block_ + static_cast<std::size_t>(next_ - block_start_) * kPlayerRecordSize;
  ++next_;
  return bytes;
}

const std::uint8_t* PlayerFileReader::NextBlock(std::int32_t& count) {
  count = 0;
  if (!ReadBlock()) return nullptr;
  const std::uint8_t* bytes = block_ + static_cast<std::size_t>(next_ - block_start_) * kPlayerRecordSize;
  count = block_start_ + block_count_ - next_;
  next_ += count;
  return bytes;
}

PlayerFileWriter::~PlayerFileWriter() {
  if (file_.is_open()) file_.Close();
  if (block_ != nullptr) write_block_lent = false;
}

void PlayerFileWriter::Create(std::string_view dos_name) {
  if (write_block_lent) platform::RuntimeError(platform::kDosTooManyOpenFiles);
  Check(file_.Create(dos_name, kPlayerRecordSize));
  write_block_lent = true;
  block_ = write_block;
  buffered_ = 0;
}

void PlayerFileWriter::Add(const PlayerRecord& record) {
  std::uint8_t bytes[kPlayerRecordSize];
  EncodePlayerRecord(record, bytes);
  AddBytes(bytes);
}

void PlayerFileWriter::AddBytes(const std::uint8_t* record) {
  if (buffered_ == kPlayerBlockRecords) Flush();
  std::memcpy(block_ + static_cast<std::size_t>(buffered_) * kPlayerRecordSize, record, kPlayerRecordSize);
  ++buffered_;
}

void PlayerFileWriter::Flush() {
  Check(file_.WriteRecords(block_, buffered_));
  buffered_ = 0;
}

void PlayerFileWriter::Finish() {
  Flush();
  Check(file_.Sync());
  Check(file_.Close());
}
