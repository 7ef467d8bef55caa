#include "game/store/player_stream.h"

#include "game/store/check.h"

namespace {

constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kPlayerBlockRecords) * kPlayerRecordSize;

// Static, so that nothing is allocated; each is lent to one open reader or writer.
platform::StaticRecordBlock<kBlockBytes> read_block;
platform::StaticRecordBlock<kBlockBytes> write_block;

}  // namespace

PlayerFileReader::~PlayerFileReader() = default;

int PlayerFileReader::Open(std::string_view dos_name) {
  const int error = reader_.Open(dos_name, kPlayerRecordSize, read_block);
  // The file is read under the shared files' lock, so its length stays as found here.
  if (error == platform::kDosOk) name_ = dos_name;
  return error;
}

void PlayerFileReader::Close() { reader_.Close(); }

void PlayerFileReader::Failed(int error) const {
  // A file cut short under the lock is a failed read, never a shorter walk.
  if (reader_.cut_short()) {
    platform::RuntimeError(platform::NoteFileFailure(platform::kDosReadPastEnd, "Reading %s failed.", name_));
  }
  platform::RuntimeError(error);
}

bool PlayerFileReader::Next(PlayerRecord& record) {
  const std::uint8_t* bytes = NextBytes();
  if (bytes == nullptr) return false;
  record = DecodePlayerRecord(bytes);
  return true;
}

const std::uint8_t* PlayerFileReader::NextBytes() {
  int error = platform::kDosOk;
  const std::uint8_t* bytes = reader_.NextBytes(error);
  if (error != platform::kDosOk) Failed(error);
  return bytes;
}

const std::uint8_t* PlayerFileReader::NextBlock(std::int32_t& count) {
  int error = platform::kDosOk;
  const std::uint8_t* bytes = reader_.NextBlock(count, error);
  if (error != platform::kDosOk) Failed(error);
  return bytes;
}

void PlayerFileReader::Seek(std::int32_t index) { Check(reader_.Seek(index)); }

std::int32_t PlayerFileReader::IndexOf(const std::uint8_t* record) const { return reader_.IndexOf(record); }

PlayerFileWriter::~PlayerFileWriter() = default;

void PlayerFileWriter::Create(std::string_view dos_name) {
  Check(writer_.Create(dos_name, kPlayerRecordSize, write_block));
}

void PlayerFileWriter::Add(const PlayerRecord& record) {
  std::uint8_t* place = writer_.Next();
  if (place == nullptr) platform::RuntimeError(writer_.error());
  EncodePlayerRecord(record, place);
}

void PlayerFileWriter::AddBytes(const std::uint8_t* record) { Check(writer_.Add(record)); }

void PlayerFileWriter::Finish() {
  Check(writer_.Flush());
  Check(writer_.Sync());
  Check(writer_.Close());
}
