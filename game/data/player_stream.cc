/*
 * Reads a player file front to back in blocks of whole records, and writes a new one record by
 * record. Open only counts the records and closes the file again; NextBytes later refills the
 * buffer by name and offset, and Next decodes what it gives. The file must therefore stay
 * unchanged until the last read.
 */
#include "game/data/player_stream.h"

#include "game/data/check.h"

int PlayerFileReader::Open(std::string_view dos_name) {
  platform::RecordFile file;
  int error = file.Open(dos_name, kPlayerRecordSize, platform::RecordFile::Mode::kRead);
  if (error != platform::kDosOk) return error;
  count_ = file.RecordCount();
  file.Close();
  name_ = dos_name;
  next_ = 0;
  block_start_ = 0;
  block_count_ = 0;
  return platform::kDosOk;
}

bool PlayerFileReader::Next(PlayerRecord& record) {
  const std::uint8_t* bytes = NextBytes();
  if (bytes == nullptr) return false;
  record = DecodePlayerRecord(bytes);
  return true;
}

const std::uint8_t* PlayerFileReader::NextBytes() {
  if (next_ >= count_) return nullptr;
  if (next_ >= block_start_ + block_count_) {
    block_start_ = next_;
    block_count_ = count_ - next_ < kBlockRecords ? count_ - next_ : kBlockRecords;
    // Of 1000 records, the refills start at records 0, 400 and 800 and read 400, 400 and 200. The
    // offset is computed in 64 bits.
    Check(platform::ReadFileBytes(name_, std::int64_t{block_start_} * kPlayerRecordSize, buffer_,
                                  static_cast<std::size_t>(block_count_) * kPlayerRecordSize));
  }
  const std::uint8_t* bytes = buffer_ + static_cast<std::size_t>(next_ - block_start_) * kPlayerRecordSize;
  ++next_;
  return bytes;
}

void PlayerFileWriter::Create(std::string_view dos_name) { Check(file_.Create(dos_name)); }

void PlayerFileWriter::Add(const PlayerRecord& record) {
  std::uint8_t bytes[kPlayerRecordSize];
  EncodePlayerRecord(record, bytes);
  AddBytes(bytes);
}

void PlayerFileWriter::AddBytes(const std::uint8_t* record) {
  Check(file_.Write(std::string_view(reinterpret_cast<const char*>(record), kPlayerRecordSize)));
}

void PlayerFileWriter::Finish() { Check(file_.Close()); }
