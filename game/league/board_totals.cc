/*
 * Reads, counts into and replaces the file of league totals. Reader and writer each stream entries
 * through a static block of their own, so a rewrite can copy from the old file into the new one
 * while both are open. CountPlayerRecord turns the local game's running score into a gain over the
 * entry's bases. A writer must go through Create, then its entries, then Finish; dropped before
 * that, it removes board.tmp and the old file stays.
 */
#include "game/league/board_totals.h"

#include <cstring>
#include <limits>

#include "game/data/little_endian.h"
#include "game/data/player_stream.h"
#include "game/league/league_files.h"

namespace {

// BoardEntry layout.
constexpr std::size_t kNameAt = 0;  // length byte, then 25 characters
constexpr std::size_t kPointsAt = 26;
constexpr std::size_t kTurnsAt = 30;
constexpr std::size_t kBaseScoreAt = 32;
constexpr std::size_t kBaseDaysAt = 36;
constexpr std::size_t kReservedAt = 38;
// Stops the build when a field in front moves: Turns at 30 plus its 2 bytes must end the 32 bytes
// that a packet tells of an entry.
static_assert(kTurnsAt + 2 == kBoardEntryTotalsSize);
constexpr char kMagic[4] = {'Q', 'L', 'B', '1'};

// 2048 entries of 44 bytes: 90112 bytes for each block.
constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kBoardBlockEntries) * kBoardEntrySize;
// Static, so that nothing is allocated; each is lent to one open reader or writer.
std::uint8_t read_block[kBlockBytes];
std::uint8_t write_block[kBlockBytes];
// While a flag is set, a second Open or Create is refused, so two users never overwrite each
// other's entries.
bool read_block_lent = false;
bool write_block_lent = false;

// Only the upper end is checked, as CountPlayerRecord passes positive gains alone. The sum is made
// in 64 bits: 2147483000 + 5600 stops at 2147483647 instead of overflowing.
std::int32_t SaturatedAdd(std::int32_t total, std::int64_t gained) {
  const std::int64_t sum = static_cast<std::int64_t>(total) + gained;
  return sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int32_t>(sum);
}

// The same for turns, summed in 32 bits: 32000 + 1000 gives 32767.
std::int16_t SaturatedAdd(std::int16_t total, std::int32_t gained) {
  const std::int32_t sum = total + gained;
  return sum > std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int16_t>::max()
                                                        : static_cast<std::int16_t>(sum);
}

bool HoldsName(const std::uint8_t* entry, const FixedString<25>& name) {
  return HoldsString(entry + kNameAt, name);
}

// Opens the reader, making board.dat first when there is none.
int OpenOrCreate(const GameFiles& files, BoardTotalsReader& reader) {
  int error = reader.Open(files);
  if (error != platform::kDosFileNotFound) return error;
  error = CreateBoardTotals(files);
  return error != platform::kDosOk ? error : reader.Open(files);
}

}  // namespace

void EncodeBoardEntry(const BoardEntry& entry, std::uint8_t* out) {
  PutString(out + kNameAt, entry.Name);
  PutI32(out + kPointsAt, entry.Points);
  PutU16(out + kTurnsAt, static_cast<std::uint16_t>(entry.Turns));
  PutI32(out + kBaseScoreAt, entry.BaseScore);
  PutU16(out + kBaseDaysAt, static_cast<std::uint16_t>(entry.BaseDays));
  // Zeroed so that whatever `out` held before does not reach the file.
  std::memset(out + kReservedAt, 0, kBoardEntrySize - kReservedAt);
}

BoardEntry DecodeBoardEntry(const std::uint8_t* in) {
  BoardEntry entry;
  entry.Name = GetString<25>(in + kNameAt);
  entry.Points = GetI32(in + kPointsAt);
  // The 16 bits are read unsigned and turned back to signed: 0xFFFF becomes -1, as
  // EncodeBoardEntry wrote it.
  entry.Turns = static_cast<std::int16_t>(GetU16(in + kTurnsAt));
  entry.BaseScore = GetI32(in + kBaseScoreAt);
  entry.BaseDays = static_cast<std::int16_t>(GetU16(in + kBaseDaysAt));
  return entry;
}

// Starts from the whole record and narrows it to the difference only when that is believable. With
// bases 9000 and 10, a record of 12000 points and 11 days gains 3000 and 1 turn; a record of 2000
// points and 1 day has fallen back, so all 2000 points and its 1 turn count.
bool CountPlayerRecord(BoardEntry& entry, const PlayerRecord& record) {
  const BoardEntry before = entry;
  std::int64_t gained = record.Score;
  std::int32_t turns = record.DaysPlayed;
  // Widened first, as the difference of two 32-bit scores may not fit in 32 bits.
  const std::int64_t since = static_cast<std::int64_t>(record.Score) - entry.BaseScore;
  const std::int32_t days_since = record.DaysPlayed - entry.BaseDays;
  // More points than the turns since could bring are a new game's too: its player scored on
  // fresh days as many as it had played before.
  if (days_since >= 0 && since >= 0 && since <= kMostPointsPerTurn * days_since) {
    // Two turns since allow at most 11200 points, and none allows only 0. An unchanged record
    // therefore gains nothing, and counting it again does no harm.
    gained = since;
    turns = days_since;
  }
  // A damaged record's negative values count nothing.
  if (gained > 0) entry.Points = SaturatedAdd(entry.Points, gained);
  if (turns > 0) entry.Turns = SaturatedAdd(entry.Turns, turns);
  // The bases move even when nothing was gained, so that the next count starts from this record.
  entry.BaseScore = record.Score;
  entry.BaseDays = record.DaysPlayed;
  return entry.Points != before.Points || entry.Turns != before.Turns || entry.BaseScore != before.BaseScore ||
         entry.BaseDays != before.BaseDays;
}

BoardEntry NewBoardEntry(const FixedString<25>& name) {
  BoardEntry entry;
  entry.Name = name;
  return entry;
}

// ---------------------------------------------------------------------------------------------
// BoardTotalsReader

BoardTotalsReader::~BoardTotalsReader() { Close(); }

// May be called on an open reader, which starts again at the first entry; Close comes first so
// that its own lent block does not refuse it. After a failure the reader is closed with a count of
// 0, and NextBytes gives nothing.
int BoardTotalsReader::Open(const GameFiles& files) {
  Close();
  if (read_block_lent) return platform::kDosTooManyOpenFiles;
  const String name = files.Path(kBoardTotalsFile);
  // Records of 1 byte, so the counts passed to the file and got from it are bytes.
  int error = file_.Open(name, 1, platform::RecordFile::Mode::kRead);
  if (error != platform::kDosOk) return error;
  std::uint8_t header[kBoardHeaderSize];
  std::int32_t got = 0;
  error = file_.ReadRecords(header, kBoardHeaderSize, got);
  if (error == platform::kDosOk && (got != kBoardHeaderSize || std::memcmp(header, kMagic, 4) != 0)) {
    error = platform::NoteFileFailure(platform::kDosReadPastEnd, "Reading %s failed: not a board's totals.", name);
  }
  if (error != platform::kDosOk) {
    file_.Close();
    return error;
  }
  read_block_lent = true;
  block_ = read_block;
  season_ = static_cast<std::uint32_t>(GetI32(header + 4));
  // Read under the game's lock: the length stays as found here. A partial entry is not read.
  count_ = static_cast<std::int32_t>((file_.RecordCount() - static_cast<std::int32_t>(kBoardHeaderSize)) /
                                     static_cast<std::int32_t>(kBoardEntrySize));
  // An empty window makes the first NextBytes read a block. As for the count above, a file of 150
  // bytes holds 3 entries (142 / 44) and its last 10 bytes are ignored.
  next_ = block_start_ = block_count_ = 0;
  return platform::kDosOk;
}

void BoardTotalsReader::Close() {
  FailureNoteKeeper keep;  // closing a file read never fails in a way worth more than a failure before
  if (file_.is_open()) file_.Close();
  // Only a reader that holds the block gives it back; one that Open refused must not clear the
  // flag of the other.
  if (block_ != nullptr) read_block_lent = false;
  block_ = nullptr;
  count_ = next_ = block_start_ = block_count_ = 0;
}

// The block holds the entries from block_start_ on, block_count_ of them, and the next block is
// read when next_ passes their end. `error` is written only when a block is read, so the caller
// sets it to kDosOk before the first call.
const std::uint8_t* BoardTotalsReader::NextBytes(int& error) {
  if (next_ >= count_) return nullptr;
  if (next_ >= block_start_ + block_count_) {
    // With 5000 entries the blocks start at 0, 2048 and 4096, and the last one holds 904.
    const std::int32_t wanted = count_ - next_ < kBoardBlockEntries ? count_ - next_ : kBoardBlockEntries;
    const std::int32_t bytes = wanted * static_cast<std::int32_t>(kBoardEntrySize);
    std::int32_t got = 0;
    error = file_.ReadRecords(block_, bytes, got);
    if (error == platform::kDosOk && got != bytes) error = platform::kDosReadPastEnd;
    if (error != platform::kDosOk) {
      // Ends the reading for good: later calls find no entries left.
      count_ = next_;
      return nullptr;
    }
    block_start_ = next_;
    block_count_ = wanted;
  }
  const std::uint8_t* entry = block_ + static_cast<std::size_t>(next_ - block_start_) * kBoardEntrySize;
  ++next_;
  return entry;
}

// ---------------------------------------------------------------------------------------------
// BoardTotalsWriter

BoardTotalsWriter::~BoardTotalsWriter() {
  FailureNoteKeeper keep;
  // Finish closes the file, so one still open here was never finished.
  if (file_.is_open()) {
    file_.Close();
    platform::DeleteDosFile(files_.Path(kNewBoardTotalsFile));
  }
  if (block_ != nullptr) write_block_lent = false;
}

int BoardTotalsWriter::Create(const GameFiles& files, std::uint32_t season) {
  if (write_block_lent) return error_ = platform::kDosTooManyOpenFiles;
  files_ = files;
  error_ = file_.Create(files.Path(kNewBoardTotalsFile), 1);
  if (error_ != platform::kDosOk) return error_;
  // Lent only once the file exists; a failed Create leaves the block free.
  write_block_lent = true;
  block_ = write_block;
  buffered_ = 0;
  std::uint8_t header[kBoardHeaderSize];
  std::memcpy(header, kMagic, 4);
  PutI32(header + 4, static_cast<std::int32_t>(season));
  return error_ = file_.WriteRecords(header, kBoardHeaderSize);
}

int BoardTotalsWriter::AddBytes(const std::uint8_t* entry) {
  if (error_ != platform::kDosOk) return error_;
  // A full block is written only when another entry comes, so the last block is left for Finish to
  // write.
  if (buffered_ == kBoardBlockEntries && Flush() != platform::kDosOk) return error_;
  std::memcpy(block_ + static_cast<std::size_t>(buffered_) * kBoardEntrySize, entry, kBoardEntrySize);
  ++buffered_;
  return platform::kDosOk;
}

int BoardTotalsWriter::Add(const BoardEntry& entry) {
  std::uint8_t bytes[kBoardEntrySize];
  EncodeBoardEntry(entry, bytes);
  return AddBytes(bytes);
}

int BoardTotalsWriter::Flush() {
  error_ = file_.WriteRecords(block_, buffered_ * static_cast<std::int32_t>(kBoardEntrySize));
  buffered_ = 0;
  return error_;
}

int BoardTotalsWriter::Finish() {
  if (error_ != platform::kDosOk) return error_;
  if (Flush() != platform::kDosOk) return error_;
  // Synced before the rename, and the directory after it: otherwise a power loss could leave
  // board.dat naming data that never reached the disk.
  error_ = file_.Sync();
  // Closed even when the sync failed; the earlier error is the one kept.
  const int closed = file_.Close();
  if (error_ == platform::kDosOk) error_ = closed;
  if (error_ != platform::kDosOk) {
    FailureNoteKeeper keep;
    platform::DeleteDosFile(files_.Path(kNewBoardTotalsFile));
    return error_;
  }
  // At every moment board.dat is the whole old or the whole new file.
  error_ = platform::RenameOverDosFile(files_.Path(kNewBoardTotalsFile), files_.Path(kBoardTotalsFile));
  if (error_ == platform::kDosOk) error_ = platform::SyncDosDirectory(files_.Path(kBoardTotalsFile));
  return error_;
}

// ---------------------------------------------------------------------------------------------

int CreateBoardTotals(const GameFiles& files) {
  BoardTotalsWriter writer;
  int error = writer.Create(files, 0);
  PlayerFileReader players;
  const int opened = players.Open(files.Path(kPlayerFile));
  // Returning here drops the writer, whose destructor removes the board.tmp begun above.
  if (opened != platform::kDosFileNotFound && opened != platform::kDosOk) return opened;
  // Every entry holds 0 points, so any order is the order by points.
  PlayerRecord record;
  while (error == platform::kDosOk && opened == platform::kDosOk && players.Next(record)) {
    BoardEntry entry = NewBoardEntry(record.Name);
    entry.BaseScore = record.Score;
    entry.BaseDays = record.DaysPlayed;
    error = writer.Add(entry);
  }
  if (error != platform::kDosOk) {
    FailureNoteKeeper keep;
    players.Close();
    return error;
  }
  players.Close();
  return writer.Finish();
}

// Makes two passes with one reader: the first finds the player's entry and counts into it, the
// second copies the others and slips the changed entry in at its new place.
int CountIntoBoardTotals(const GameFiles& files, const PlayerRecord& record, bool& changed) {
  changed = false;
  // The entry is found first, so that its new place is known before the rewrite begins.
  BoardTotalsReader reader;
  int error = OpenOrCreate(files, reader);
  if (error != platform::kDosOk) return error;
  BoardEntry entry = NewBoardEntry(record.Name);
  bool found = false;
  while (const std::uint8_t* bytes = reader.NextBytes(error)) {
    if (HoldsName(bytes, record.Name)) {
      entry = DecodeBoardEntry(bytes);
      found = true;
      break;
    }
  }
  if (error != platform::kDosOk) return error;
  // A new player is written even with nothing gained, so that it has an entry with bases from now
  // on.
  if (!CountPlayerRecord(entry, record) && found) return platform::kDosOk;

  const std::uint32_t season = reader.season();
  error = reader.Open(files);
  if (error != platform::kDosOk) return error;
  BoardTotalsWriter writer;
  error = writer.Create(files, season);
  std::uint8_t entry_bytes[kBoardEntrySize];
  EncodeBoardEntry(entry, entry_bytes);
  // Like a save of user.dat: after the last entry whose points are at least its own.
  bool written = false;
  int read_error = platform::kDosOk;
  // Reading stops once a write has failed. A failed read also ends the loop, so its error is kept
  // apart and looked at afterwards, before Finish can put a cut-off file in place.
  while (const std::uint8_t* other = error == platform::kDosOk ? reader.NextBytes(read_error) : nullptr) {
    if (HoldsName(other, record.Name)) continue;
    // Among entries of 900, 700, 700 and 500, one with 700 goes in just before the 500.
    if (!written && GetI32(other + kPointsAt) < entry.Points) {
      error = writer.AddBytes(entry_bytes);
      written = true;
    }
    if (error == platform::kDosOk) error = writer.AddBytes(other);
  }
  if (error == platform::kDosOk) error = read_error;
  // No entry had fewer points, or there were no others: it goes last.
  if (error == platform::kDosOk && !written) error = writer.AddBytes(entry_bytes);
  // Closed before Finish renames the new file over the one being read.
  reader.Close();
  if (error == platform::kDosOk) error = writer.Finish();
  changed = error == platform::kDosOk;
  return error;
}

int StartBoardSeason(const GameFiles& files, std::uint32_t season) {
  BoardTotalsReader reader;
  int error = OpenOrCreate(files, reader);
  if (error != platform::kDosOk || reader.season() >= season) return error;
  const bool keep_points = reader.season() == 0;
  BoardTotalsWriter writer;
  error = writer.Create(files, season);
  int read_error = platform::kDosOk;
  while (const std::uint8_t* bytes = error == platform::kDosOk ? reader.NextBytes(read_error) : nullptr) {
    BoardEntry entry = DecodeBoardEntry(bytes);
    // Either all points become 0 or all stay as they were, so the old order is still right and no
    // sort is needed.
    if (!keep_points) entry.Points = entry.Turns = 0;
    error = writer.Add(entry);
  }
  if (error == platform::kDosOk) error = read_error;
  reader.Close();
  return error != platform::kDosOk ? error : writer.Finish();
}
