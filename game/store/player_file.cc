#include "game/store/player_file.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/game_options.h"
#include "game/store/history.h"
#include "game/store/player_stream.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "platform/files/dos_file.h"
#include "platform/process/exit.h"
#include "platform/text/byte_codec.h"
#include "platform/time/clock.h"

namespace {

// Whether the stored record holds `name`, from its name field alone.
bool HoldsName(const std::uint8_t* record, const FixedString<25>& name) {
  return HoldsString(record + kPlayerNameAt, name);
}

// The first of `count` stored records that holds `name`, or nullptr.
const std::uint8_t* FindNameIn(const std::uint8_t* records, std::int32_t count,
                               const FixedString<25>& name) {
  const std::uint8_t* const end = records + static_cast<std::size_t>(count) * kPlayerRecordSize;
  for (const std::uint8_t* record = records; record != end; record += kPlayerRecordSize) {
    if (HoldsName(record, name)) return record;
  }
  return nullptr;
}

// The first record of `reader` (from where it stands) that holds `name`, as stored, or nullptr.
// Only the name fields are looked at, a whole block at a time.
const std::uint8_t* FindName(PlayerFileReader& reader, const FixedString<25>& name) {
  std::int32_t count = 0;
  while (const std::uint8_t* block = reader.NextBlock(count)) {
    if (const std::uint8_t* found = FindNameIn(block, count, name)) return found;
  }
  return nullptr;
}

bool DatedToday(const PlayerRecord& record, const platform::CalendarDate& today) {
  return record.Month == today.month && record.Day == today.day && record.Year == today.year;
}

// The caller's record from what the reader found (`found` from its current block, or nullptr).
CallerRecord TakeCallerRecord(const PlayerFileReader& reader, const std::uint8_t* found,
                              const FixedString<25>& name, const platform::CalendarDate& today) {
  CallerRecord caller;
  caller.Found = found != nullptr;
  if (caller.Found) {
    caller.Player = DecodePlayerRecord(found);
    caller.DatedToday = DatedToday(caller.Player, today);
    caller.Index = reader.IndexOf(found);
    if (caller.Player.Day != today.day) caller.Player.MakeupsToday = 0;
  } else {
    caller.Player.Name = name;
    SetPlayerRecordDate(caller.Player, today);
  }
  return caller;
}

// Whether the stored record of a turn's name (nullptr: none) holds that turn already: it has as
// many turns as the turn counts, or more.
bool HoldsTurn(const std::uint8_t* stored, const PlayerRecord& turn) {
  return stored != nullptr && static_cast<std::int16_t>(GetU16(stored + kPlayerDaysPlayedAt)) >= turn.DaysPlayed;
}

// A turn in play of the caller (turns_in_play.h) that the file does not hold yet is the caller's
// record: the turn counts from its claim, wherever it was cut off.
void TakeTurnInPlay(const GameFiles& files, const std::uint8_t* stored, const FixedString<25>& name,
                    const platform::CalendarDate& today, CallerRecord& caller) {
  PlayerRecord turn;
  if (!FindTurnInPlay(files, name, turn) || HoldsTurn(stored, turn)) return;
  caller.Player = turn;
  caller.Found = true;
  caller.DatedToday = DatedToday(turn, today);
  if (turn.Day != today.day) caller.Player.MakeupsToday = 0;
}

// The records of one save, ready for the merge: one per name, highest score first.
struct SavedRecords {
  PlayerRecord Records[kMostPlayersSavedAtOnce];
  std::uint16_t Keys[kMostPlayersSavedAtOnce];
  int Count = 0;
  // Which keys some saved record has: most stored records are passed over on one look.
  std::uint64_t KeySeen[65536 / 64];

  // A key of a name from a few of its bytes, taken where names differ most.
  static std::uint16_t KeyOf(std::string_view name) {
    const std::size_t length = name.size();
    if (length == 0) return 0;
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[i])); };
    const std::uint32_t mixed = (static_cast<std::uint32_t>(length) * 0x9E37u) ^ (byte(0) * 0x85EBu) ^
                                (byte(length - 1) * 0xC2B3u) ^ (byte(length > 1 ? length - 2 : 0) << 5);
    return static_cast<std::uint16_t>(mixed ^ (mixed >> 16));
  }
  // The name of a stored record where it stands, as GetString would read it.
  static std::string_view StoredName(const std::uint8_t* record) {
    const std::size_t length = record[kPlayerNameAt] < 25 ? record[kPlayerNameAt] : 25;
    return std::string_view(reinterpret_cast<const char*>(record + kPlayerNameAt + 1), length);
  }

  // Whether the stored record's name is one being saved.
  bool Holds(const std::uint8_t* record) const {
    const std::string_view name = StoredName(record);
    const std::uint16_t key = KeyOf(name);
    if ((KeySeen[key / 64] >> (key % 64) & 1) == 0) return false;
    for (int i = 0; i < Count; ++i) {
      if (Keys[i] == key && Records[i].Name == name) return true;
    }
    return false;
  }
};

// `records` as one save takes them: of one name the last given, then by score, highest first,
// equal scores in the order given (an insertion sort: a save takes few).
SavedRecords& SavedRecordsOf(const PlayerRecord* records, int count) {
  static SavedRecords saving;
  saving.Count = 0;
  std::fill(std::begin(saving.KeySeen), std::end(saving.KeySeen), 0);
  if (count > kMostPlayersSavedAtOnce) count = kMostPlayersSavedAtOnce;
  for (int i = 0; i < count; ++i) {
    bool later = false;
    for (int j = i + 1; j < count && !later; ++j) later = records[j].Name == records[i].Name.view();
    if (later) continue;
    int at = saving.Count++;
    while (at > 0 && saving.Records[at - 1].Score < records[i].Score) {
      saving.Records[at] = saving.Records[at - 1];
      saving.Keys[at] = saving.Keys[at - 1];
      --at;
    }
    saving.Records[at] = records[i];
    saving.Keys[at] = SavedRecords::KeyOf(records[i].Name);
    saving.KeySeen[saving.Keys[at] / 64] |= std::uint64_t{1} << (saving.Keys[at] % 64);
  }
  return saving;
}

TopTen saved_top_ten;
std::uint32_t saved_top_ten_hold = 0;  // the lock's hold the top ten was written under

// Writes one stored record of the new file as it is, noting the first ten.
void Emit(PlayerFileWriter& writer, const std::uint8_t* record) {
  if (saved_top_ten.Count < 10) saved_top_ten.Records[saved_top_ten.Count++] = DecodePlayerRecord(record);
  writer.AddBytes(record);
}

// Writes one saved record of the new file, encoded once in its place, noting the first ten.
void Emit(PlayerFileWriter& writer, const PlayerRecord& record) {
  if (saved_top_ten.Count < 10) saved_top_ten.Records[saved_top_ten.Count++] = record;
  writer.Add(record);
}

// Opens the player file for reading, creating it empty when it is not there (the reader then
// stays closed and gives no record). Only a file that is not there is created: an existing one
// that fails to open is never truncated.
void OpenOrCreatePlayerFile(const GameFiles& files, PlayerFileReader& reader) {
  const String name = files.Path(kPlayerFile);
  int error = reader.Open(name);
  if (error != platform::kDosFileNotFound) {
    Check(error);
    return;
  }
  platform::RecordFile file;
  Check(file.Create(name, kPlayerRecordSize));
  Check(file.Close());
}

}  // namespace

GameData ReadGameData(const GameFiles& files, std::string_view name, const platform::CalendarDate& today) {
  GameData data;
  SharedFilesLock lock(files);
  // One open serves the whole load: under the lock the file stays as it is found here.
  PlayerFileReader reader;
  OpenOrCreatePlayerFile(files, reader);
  data.history = ReadHistory(files);

  const FixedString<25> match_name = PlayerRecordName(name);
  // The leader's record is looked at first, on its own; the scan goes on from the next one.
  const std::uint8_t* found = reader.NextBytes();
  if (found != nullptr) {
    data.LeaderScore = GetI32(found + kPlayerScoreAt);
    if (!HoldsName(found, match_name)) found = FindName(reader, match_name);
  }
  CallerRecord caller = TakeCallerRecord(reader, found, match_name, today);
  TakeTurnInPlay(files, found, match_name, today, caller);
  data.Player = caller.Player;
  data.Found = caller.Found;
  data.DatedToday = caller.DatedToday;
  data.Index = caller.Index;
  data.Options = ReadGameOptions(files);
  return data;
}

CallerRecord ReadCallerRecord(const GameFiles& files, std::string_view name,
                              const platform::CalendarDate& today, std::int32_t near) {
  SharedFilesLock lock(files);
  PlayerFileReader reader;
  OpenOrCreatePlayerFile(files, reader);
  const FixedString<25> match_name = PlayerRecordName(name);
  const std::uint8_t* found = nullptr;
  const std::int32_t count = reader.record_count();
  if (near >= 0 && count > 0) {
    // The block centred on where the record was, kept inside the file.
    std::int32_t first = (near < count ? near : count - 1) - kPlayerBlockRecords / 2;
    if (first > count - kPlayerBlockRecords) first = count - kPlayerBlockRecords;
    reader.Seek(first);
    std::int32_t got = 0;
    const std::uint8_t* block = reader.NextBlock(got);
    found = FindNameIn(block, got, match_name);
  }
  if (found == nullptr) {
    reader.Seek(0);
    found = FindName(reader, match_name);
  }
  CallerRecord caller = TakeCallerRecord(reader, found, match_name, today);
  TakeTurnInPlay(files, found, match_name, today, caller);
  return caller;
}

bool PlayerFileHoldsTurn(const GameFiles& files, const PlayerRecord& turn) {
  SharedFilesLock lock(files);
  PlayerFileReader reader;
  OpenOrCreatePlayerFile(files, reader);
  return HoldsTurn(FindName(reader, turn.Name), turn);
}

void SavePlayer(const GameFiles& files, const PlayerRecord& record) { SavePlayers(files, &record, 1); }

void SavePlayers(const GameFiles& files, const PlayerRecord* records, int count) {
  SharedFilesLock lock(files);
  saved_top_ten_hold = 0;
  saved_top_ten.Count = 0;
  SavedRecords& saving = SavedRecordsOf(records, count);
  PlayerFileReader reader;
  Check(reader.Open(files.Path(kPlayerFile)));
  PlayerFileWriter writer;
  writer.Create(files.Path(kNewPlayerFile));

  // The other records are copied as stored; only their names and scores are looked at. Each
  // saved record goes before the first other whose score is below its own.
  int next = 0;
  while (const std::uint8_t* other = reader.NextBytes()) {
    if (saving.Holds(other)) continue;
    const std::int32_t score = GetI32(other + kPlayerScoreAt);
    while (next < saving.Count && score < saving.Records[next].Score) Emit(writer, saving.Records[next++]);
    Emit(writer, other);
  }
  while (next < saving.Count) Emit(writer, saving.Records[next++]);
  // The new file's data reaches the disk before the rename, and the rename before the turn is
  // shown as saved: at every moment "user.dat" is the complete old or new file.
  writer.Finish();
  Check(platform::RenameOverDosFile(files.Path(kNewPlayerFile), files.Path(kPlayerFile)));
  Check(platform::SyncDosDirectory(files.Path(kPlayerFile)));
  saved_top_ten_hold = SharedFilesLock::Hold();
}

TopTen ReadTopTen(const GameFiles& files) {
  TopTen top_ten;
  constexpr int kMost = static_cast<int>(std::size(top_ten.Records));
  SharedFilesLock lock(files);
  platform::RecordFile players;
  Check(players.Open(files.Path(kPlayerFile), kPlayerRecordSize, platform::RecordFile::Mode::kRead));
  std::uint8_t records[kMost * kPlayerRecordSize];
  std::int32_t got = 0;
  Check(players.ReadRecords(records, kMost, got));
  Check(players.Close());
  for (top_ten.Count = 0; top_ten.Count < got; ++top_ten.Count) {
    top_ten.Records[top_ten.Count] = DecodePlayerRecord(records + top_ten.Count * kPlayerRecordSize);
  }
  return top_ten;
}

const TopTen* TopTenOfLastSave() {
  const std::uint32_t hold = SharedFilesLock::Hold();
  return hold != 0 && hold == saved_top_ten_hold ? &saved_top_ten : nullptr;
}
