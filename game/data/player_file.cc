#include "game/data/player_file.h"

#include <limits>

#include "door/console/door_output.h"
#include "door/session/door_session.h"
#include "game/data/check.h"
#include "game/data/game_files.h"
#include "game/data/game_options.h"
#include "game/data/game_state.h"
#include "game/data/history.h"
#include "game/data/little_endian.h"
#include "game/data/player_stream.h"
#include "game/data/question_bank.h"
#include "game/data/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/process/exit.h"
#include "platform/text/upper_case.h"
#include "platform/time/clock.h"

namespace {

// PlayerRecord layout.
constexpr std::size_t kNameAt = 0;  // length byte, then 25 characters
constexpr std::size_t kMonthAt = 26;
constexpr std::size_t kDayAt = 28;
constexpr std::size_t kYearAt = 30;
constexpr std::size_t kScoreAt = 32;
constexpr std::size_t kDaysPlayedAt = 36;
constexpr std::size_t kMakeupsTodayAt = 38;

// The caller's UserName, upper-cased, cut to the 25 characters of a record's name.
FixedString<25> MatchName() {
  String name = Door().UserName;
  platform::UpperCaseInPlace(name);
  return FixedString<25>(name.view());
}

// An empty sysop name (no sysop line in the door configuration) makes nobody the sysop.
bool CallerIsSysop() {
  platform::UpperCaseInPlace(Door().SysopName);
  return !Door().SysopName.empty() && Door().UserName == Door().SysopName.view();
}

bool DatedToday(const PlayerRecord& record, const platform::CalendarDate& today) {
  return record.Month == today.month && record.Day == today.day && record.Year == today.year;
}

void SetDateToToday(PlayerRecord& record, const platform::CalendarDate& today) {
  record.Month = static_cast<std::uint16_t>(today.month);
  record.Day = static_cast<std::uint16_t>(today.day);
  record.Year = static_cast<std::uint16_t>(today.year);
}

SavedTopTen saved_top_ten;
std::uint32_t saved_top_ten_hold = 0;  // the lock's hold the top ten was written under

// Writes one record of the new file, noting the first ten.
void Emit(PlayerFileWriter& writer, const std::uint8_t* record) {
  if (saved_top_ten.Count < 10) saved_top_ten.Records[saved_top_ten.Count++] = DecodePlayerRecord(record);
  writer.AddBytes(record);
}

// Opens the player file for reading, creating it empty when it is not there (the reader then
// stays closed and gives no record). Only a file that is not there is created: an existing one
// that fails to open is never truncated.
void OpenOrCreatePlayerFile(PlayerFileReader& reader) {
  int error = reader.Open(kPlayerFile);
  if (error != platform::kDosFileNotFound) {
    Check(error);
    return;
  }
  platform::RecordFile file;
  Check(file.Create(kPlayerFile, kPlayerRecordSize));
  Check(file.Close());
}

}  // namespace

void EncodePlayerRecord(const PlayerRecord& record, std::uint8_t* out) {
  PutString(out + kNameAt, record.Name);
  PutU16(out + kMonthAt, record.Month);
  PutU16(out + kDayAt, record.Day);
  PutU16(out + kYearAt, record.Year);
  PutI32(out + kScoreAt, record.Score);
  PutU16(out + kDaysPlayedAt, static_cast<std::uint16_t>(record.DaysPlayed));
  PutU16(out + kMakeupsTodayAt, static_cast<std::uint16_t>(record.MakeupsToday));
}

PlayerRecord DecodePlayerRecord(const std::uint8_t* in) {
  PlayerRecord record;
  record.Name = GetString<25>(in + kNameAt);
  record.Month = GetU16(in + kMonthAt);
  record.Day = GetU16(in + kDayAt);
  record.Year = GetU16(in + kYearAt);
  record.Score = GetI32(in + kScoreAt);
  record.DaysPlayed = static_cast<std::int16_t>(GetU16(in + kDaysPlayedAt));
  record.MakeupsToday = static_cast<std::int16_t>(GetU16(in + kMakeupsTodayAt));
  return record;
}

void AddToScore(PlayerRecord& record, std::int32_t points) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  record.Score = record.Score > kLargest - points ? kLargest : record.Score + points;
}

void LoadGameData() {
  GameState& game = Game();
  SharedFilesLock lock;
  // One open serves the whole load: under the lock the file stays as it is found here.
  PlayerFileReader reader;
  OpenOrCreatePlayerFile(reader);
  ReadHistory();
  platform::UpperCaseInPlace(Door().UserName);
  game.Today = platform::GetClock().Today();

  const FixedString<25> match_name = MatchName();
  game.LeaderScore = 0;
  bool found = false;
  for (bool first = true; !found && reader.Next(game.Player); first = false) {
    if (first) game.LeaderScore = game.Player.Score;
    found = game.Player.Name == match_name;
  }

  if (found) {
    if (DatedToday(game.Player, game.Today)) game.PlayedToday = true;
    if (game.Player.Day != game.Today.day) game.Player.MakeupsToday = 0;
  } else {
    game.NewPlayer = true;
    game.Player = PlayerRecord{};
    game.Player.Name = match_name;
    SetDateToToday(game.Player, game.Today);
  }
  if (CallerIsSysop()) game.IsSysop = true;
  ReadGameOptions();
}

void SavePlayer() {
  GameState& game = Game();
  SharedFilesLock lock;
  saved_top_ten_hold = 0;
  saved_top_ten.Count = 0;
  PlayerFileReader reader;
  Check(reader.Open(kPlayerFile));
  PlayerFileWriter writer;
  writer.Create(kNewPlayerFile);

  KeepPlayerCopy();
  PlayerRecord caller = game.Player;
  caller.Name = MatchName();
  SetDateToToday(caller, game.Today);
  std::uint8_t caller_bytes[kPlayerRecordSize];
  EncodePlayerRecord(caller, caller_bytes);

  // The other records are copied as stored; only their names and scores are looked at.
  bool written = false;
  while (const std::uint8_t* record = reader.NextBytes()) {
    if (GetString<25>(record + kNameAt) == caller.Name) continue;
    if (!written && GetI32(record + kScoreAt) < caller.Score) {
      Emit(writer, caller_bytes);
      written = true;
    }
    Emit(writer, record);
  }
  if (!written) Emit(writer, caller_bytes);
  // The new file's data reaches the disk before the rename, and the rename before the turn is
  // shown as saved: at every moment "user.dat" is the complete old or new file.
  writer.Finish();
  Check(platform::RenameOverDosFile(kNewPlayerFile, kPlayerFile));
  Check(platform::SyncDosDirectory(kPlayerFile));
  saved_top_ten_hold = SharedFilesLock::Hold();
  // The question pointers are not written here: each question was claimed when it was fetched.
  RestorePlayerCopy();
  DoorSetColor(0, 0);
}

const SavedTopTen* TopTenOfLastSave() {
  const std::uint32_t hold = SharedFilesLock::Hold();
  return hold != 0 && hold == saved_top_ten_hold ? &saved_top_ten : nullptr;
}

void KeepPlayerCopy() { Game().PlayerCopy = Game().Player; }

void RestorePlayerCopy() { Game().Player = Game().PlayerCopy; }
