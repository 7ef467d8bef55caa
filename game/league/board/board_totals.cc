#include "game/league/board/board_totals.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "game/league/league_files.h"
#include "game/store/player_stream.h"
#include "platform/text/byte_codec.h"

namespace {

// BoardEntry layout.
constexpr std::size_t kNameAt = 0;  // length byte, then 25 characters
constexpr std::size_t kPointsAt = 26;
constexpr std::size_t kTurnsAt = 30;
constexpr std::size_t kBaseScoreAt = 32;
constexpr std::size_t kBaseDaysAt = 36;
constexpr std::size_t kReservedAt = 38;
static_assert(kTurnsAt + 2 == kBoardEntryTotalsSize);
constexpr char kMagic[4] = {'Q', 'L', 'B', '2'};
constexpr char kFirstMagic[4] = {'Q', 'L', 'B', '1'};  // 8 bytes of header: no sequence taken
constexpr std::size_t kFirstHeaderSize = 8;

constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kBoardBlockEntries) * kBoardEntrySize;
// Static, so that nothing is allocated; each is lent to one open reader or writer.
platform::StaticRecordBlock<kBlockBytes> read_block;
platform::StaticRecordBlock<kBlockBytes> write_block;

std::int32_t SaturatedAdd(std::int32_t total, std::int64_t gained) {
  const std::int64_t sum = static_cast<std::int64_t>(total) + gained;
  return sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int32_t>(sum);
}

std::int16_t SaturatedAdd(std::int16_t total, std::int32_t gained) {
  const std::int32_t sum = total + gained;
  return sum > std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int16_t>::max()
                                                        : static_cast<std::int16_t>(sum);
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
  std::memset(out + kReservedAt, 0, kBoardEntrySize - kReservedAt);
}

BoardEntry DecodeBoardEntry(const std::uint8_t* in) {
  BoardEntry entry;
  entry.Name = GetString<25>(in + kNameAt);
  entry.Points = GetI32(in + kPointsAt);
  entry.Turns = static_cast<std::int16_t>(GetU16(in + kTurnsAt));
  entry.BaseScore = GetI32(in + kBaseScoreAt);
  entry.BaseDays = static_cast<std::int16_t>(GetU16(in + kBaseDaysAt));
  return entry;
}

bool CountPlayerRecord(BoardEntry& entry, const PlayerRecord& record) {
  const BoardEntry before = entry;
  std::int64_t gained = record.Score;
  std::int32_t turns = record.DaysPlayed;
  const std::int64_t since = static_cast<std::int64_t>(record.Score) - entry.BaseScore;
  const std::int32_t days_since = record.DaysPlayed - entry.BaseDays;
  // More points than the turns since could bring are a new game's too: its player scored on
  // fresh days as many as it had played before.
  if (days_since >= 0 && since >= 0 && since <= kMostPointsPerTurn * days_since) {
    gained = since;
    turns = days_since;
  }
  // A damaged record's negative values count nothing.
  if (gained > 0) entry.Points = SaturatedAdd(entry.Points, gained);
  if (turns > 0) entry.Turns = SaturatedAdd(entry.Turns, turns);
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

int BoardTotalsReader::Open(const GameFiles& files) {
  Close();
  const String name = files.Path(kBoardTotalsFile);
  int error = reader_.OpenWithHeader(name, kBoardEntrySize, read_block);
  if (error != platform::kDosOk) return error;
  std::uint8_t header[kBoardHeaderSize] = {};
  std::size_t got = 0;
  error = reader_.ReadHeader(header, kFirstHeaderSize, got);
  const bool first = std::memcmp(header, kFirstMagic, 4) == 0;
  bool whole = got == kFirstHeaderSize && (first || std::memcmp(header, kMagic, 4) == 0);
  if (error == platform::kDosOk && whole && !first) {
    error = reader_.ReadHeader(header + kFirstHeaderSize, kBoardHeaderSize - kFirstHeaderSize, got);
    whole = got == kBoardHeaderSize - kFirstHeaderSize;
  }
  if (error == platform::kDosOk && !whole) {
    error = platform::NoteFileFailure(platform::kDosReadPastEnd, "Reading %s failed: not a board's totals.", name);
  }
  if (error != platform::kDosOk) {
    reader_.Close();
    return error;
  }
  season_ = static_cast<std::uint32_t>(GetI32(header + 4));
  taken_ = static_cast<std::uint32_t>(GetI32(header + 8));
  // Read under the game's lock: the length stays as found here. A partial entry is not read.
  reader_.BeginRecords();
  return platform::kDosOk;
}

void BoardTotalsReader::Close() {
  FailureNoteKeeper keep;  // closing a file read never fails in a way worth more than a failure before
  reader_.Close();
}

const std::uint8_t* BoardTotalsReader::NextBytes(int& error) { return reader_.NextBytes(error); }

// ---------------------------------------------------------------------------------------------
// BoardTotalsWriter

BoardTotalsWriter::~BoardTotalsWriter() {
  FailureNoteKeeper keep;
  if (writer_.is_open()) {
    writer_.Close();
    platform::DeleteDosFile(files_.Path(kNewBoardTotalsFile));
  }
}

int BoardTotalsWriter::Create(const GameFiles& files, std::uint32_t season, std::uint32_t taken) {
  files_ = files;
  // The board.dat before the last, which the last Finish left under the temporary name, is
  // written over in place: its room on the disk serves again, and none is freed or newly taken.
  int error = writer_.OverwriteWithHeader(files.Path(kNewBoardTotalsFile), kBoardEntrySize, write_block);
  if (error != platform::kDosOk) return error;
  std::uint8_t header[kBoardHeaderSize];
  std::memcpy(header, kMagic, 4);
  PutI32(header + 4, static_cast<std::int32_t>(season));
  PutI32(header + 8, static_cast<std::int32_t>(taken));
  return writer_.WriteHeader(header, kBoardHeaderSize);
}

int BoardTotalsWriter::AddBytes(const std::uint8_t* entry) { return writer_.Add(entry); }

int BoardTotalsWriter::Add(const BoardEntry& entry) {
  std::uint8_t* place = writer_.Next();
  if (place == nullptr) return writer_.error();
  EncodeBoardEntry(entry, place);
  return platform::kDosOk;
}

int BoardTotalsWriter::Finish() {
  if (writer_.Flush() != platform::kDosOk) return writer_.error();
  writer_.CutAtEnd();
  writer_.Sync();
  writer_.Close();
  if (const int error = writer_.error(); error != platform::kDosOk) {
    FailureNoteKeeper keep;
    platform::DeleteDosFile(files_.Path(kNewBoardTotalsFile));
    return error;
  }
  // At every moment board.dat is the whole old or the whole new file; the old one stays as
  // board.tmp for the next rewrite.
  int error = platform::SwapIntoPlaceOfDosFile(files_.Path(kNewBoardTotalsFile), files_.Path(kBoardTotalsFile));
  if (error == platform::kDosOk) error = platform::SyncDosDirectory(files_.Path(kBoardTotalsFile));
  return error;
}

// ---------------------------------------------------------------------------------------------

int CreateBoardTotals(const GameFiles& files) {
  BoardTotalsWriter writer;
  int error = writer.Create(files, 0, 0);
  PlayerFileReader players;
  const int opened = players.Open(files.Path(kPlayerFile));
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

namespace {

// The entries a save counts into, one for each name it carries: static, as nothing is allocated.
struct CountedEntry {
  BoardEntry entry;
  bool found = false;  // board.dat holds it (or will, once it is counted)
  bool moved = false;  // it is written in its new place
  int last = 0;        // the last of the save's records that changed it
  int kept = 0;        // the save's last record of its name: the one user.dat keeps
  int same_since = 0;  // where the run of records equal to the kept one that ends the save began
};
CountedEntry counted_entries[kMostPlayersSavedAtOnce];
int by_name[kMostPlayersSavedAtOnce];   // counted_entries' indexes, by name
int by_place[kMostPlayersSavedAtOnce];  // the same, in their new order
int entry_of_record[kMostPlayersSavedAtOnce];

// Names by length, then bytes: any order will do, so long as it is one.
int CompareNames(const std::uint8_t* stored, const FixedString<25>& name) {
  const std::size_t length = stored[kNameAt] < 25 ? stored[kNameAt] : 25;
  if (length != name.size()) return length < name.size() ? -1 : 1;
  return std::memcmp(stored + kNameAt + 1, name.data(), length);
}

// The counted entry named as the entry `stored`, or nullptr.
CountedEntry* CountedEntryOf(const std::uint8_t* stored, int count) {
  int low = 0, high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    const int order = CompareNames(stored, counted_entries[by_name[middle]].entry.Name);
    if (order == 0) return &counted_entries[by_name[middle]];
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

// Counts at most kMostPlayersSavedAtOnce records in one rewrite.
int CountSaveIntoBoardTotals(const GameFiles& files, std::span<const PlayerRecord> records,
                             std::uint32_t* sequence, bool& changed) {
  changed = false;
  int count = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    int slot = 0;
    while (slot < count && counted_entries[slot].entry.Name != records[i].Name) ++slot;
    const int at = static_cast<int>(i);
    if (slot == count) {
      counted_entries[count] = {NewBoardEntry(records[i].Name), false, false, 0, at, at};
      by_name[count] = count;
      ++count;
    }
    entry_of_record[i] = slot;
    // A record equal to the one before it of its name changes nothing, one at a time: the
    // entry's place among equal points is where the last change put it.
    CountedEntry& counted = counted_entries[slot];
    const PlayerRecord& previous = records[static_cast<std::size_t>(counted.kept)];
    if (previous.Score != records[i].Score || previous.DaysPlayed != records[i].DaysPlayed) counted.same_since = at;
    counted.kept = at;
  }
  std::sort(by_name, by_name + count, [](int a, int b) {
    const BoardEntry& first = counted_entries[a].entry;
    const BoardEntry& second = counted_entries[b].entry;
    if (first.Name.size() != second.Name.size()) return first.Name.size() < second.Name.size();
    return std::memcmp(first.Name.data(), second.Name.data(), first.Name.size()) < 0;
  });

  // The entries are found first, so that their new places are known before the rewrite begins.
  BoardTotalsReader reader;
  int error = OpenOrCreate(files, reader);
  if (error != platform::kDosOk) return error;
  while (const std::uint8_t* bytes = reader.NextBytes(error)) {
    if (CountedEntry* counted = CountedEntryOf(bytes, count); counted != nullptr && !counted->found) {
      counted->entry = DecodeBoardEntry(bytes);
      counted->found = true;
    }
  }
  if (error != platform::kDosOk) return error;
  // An entry a record changes moves, as a rewrite for that record alone would move it; one that
  // no record changes stays where it stands. Of one name given twice only the later counts, as
  // in user.dat: counted one after the other, an older record after a newer one would pass for
  // a local game begun again and count the player's every turn a second time.
  int moved = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    CountedEntry& counted = counted_entries[entry_of_record[i]];
    if (counted.kept != static_cast<int>(i)) continue;
    if (!CountPlayerRecord(counted.entry, records[i]) && counted.found) continue;
    counted.found = true;
    counted.last = counted.same_since;
    if (!counted.moved) by_place[moved++] = entry_of_record[i];
    counted.moved = true;
  }
  if (moved == 0) return platform::kDosOk;
  // By points, and of equal points the one that moved later after.
  std::sort(by_place, by_place + moved, [](int a, int b) {
    const CountedEntry& first = counted_entries[a];
    const CountedEntry& second = counted_entries[b];
    if (first.entry.Points != second.entry.Points) return first.entry.Points > second.entry.Points;
    return first.last < second.last;
  });

  const std::uint32_t season = reader.season();
  const std::uint32_t taken =
      sequence != nullptr ? std::max(reader.taken_sequence(), *sequence) + 1 : reader.taken_sequence();
  error = reader.Open(files);
  if (error != platform::kDosOk) return error;
  BoardTotalsWriter writer;
  error = writer.Create(files, season, taken);
  // Like a save of user.dat: each after the last entry whose points are at least its own.
  int placed = 0;
  int read_error = platform::kDosOk;
  while (const std::uint8_t* other = error == platform::kDosOk ? reader.NextBytes(read_error) : nullptr) {
    if (const CountedEntry* counted = CountedEntryOf(other, count); counted != nullptr && counted->moved) continue;
    const std::int32_t points = GetI32(other + kPointsAt);
    while (error == platform::kDosOk && placed < moved && counted_entries[by_place[placed]].entry.Points > points) {
      error = writer.Add(counted_entries[by_place[placed++]].entry);
    }
    if (error == platform::kDosOk) error = writer.AddBytes(other);
  }
  if (error == platform::kDosOk) error = read_error;
  while (error == platform::kDosOk && placed < moved) error = writer.Add(counted_entries[by_place[placed++]].entry);
  reader.Close();
  if (error == platform::kDosOk) error = writer.Finish();
  changed = error == platform::kDosOk;
  if (changed && sequence != nullptr) *sequence = taken;
  return error;
}

}  // namespace

int CountIntoBoardTotals(const GameFiles& files, std::span<const PlayerRecord> records, std::uint32_t* sequence,
                         bool& changed) {
  changed = false;
  for (std::size_t done = 0; done < records.size();) {
    const std::size_t part = std::min(records.size() - done, static_cast<std::size_t>(kMostPlayersSavedAtOnce));
    bool rewritten = false;
    const int error = CountSaveIntoBoardTotals(files, records.subspan(done, part), sequence, rewritten);
    changed = changed || rewritten;
    if (error != platform::kDosOk) return error;
    done += part;
  }
  return platform::kDosOk;
}

int StartBoardSeason(const GameFiles& files, std::uint32_t season) {
  BoardTotalsReader reader;
  int error = OpenOrCreate(files, reader);
  if (error != platform::kDosOk || reader.season() >= season) return error;
  const bool keep_points = reader.season() == 0;
  BoardTotalsWriter writer;
  error = writer.Create(files, season, reader.taken_sequence());
  int read_error = platform::kDosOk;
  while (const std::uint8_t* bytes = error == platform::kDosOk ? reader.NextBytes(read_error) : nullptr) {
    BoardEntry entry = DecodeBoardEntry(bytes);
    if (!keep_points) entry.Points = entry.Turns = 0;
    error = writer.Add(entry);
  }
  if (error == platform::kDosOk) error = read_error;
  reader.Close();
  return error != platform::kDosOk ? error : writer.Finish();
}

std::uint32_t TakenBoardSequence(const GameFiles& files) {
  BoardTotalsReader reader;
  return reader.Open(files) == platform::kDosOk ? reader.taken_sequence() : 0;
}
