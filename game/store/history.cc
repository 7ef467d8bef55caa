#include "game/store/history.h"

#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/player_stream.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "platform/files/dos_file.h"
#include "platform/process/exit.h"
#include "platform/text/blanks.h"
#include "platform/text/decimal_text.h"

namespace {

std::int16_t ReadNumber16(platform::TextFile& file) {
  std::int32_t value = 0;
  Check(file.ReadNumber(value));
  return static_cast<std::int16_t>(value);
}

std::int32_t ReadNumber32(platform::TextFile& file) {
  std::int32_t value = 0;
  Check(file.ReadNumber(value));
  return value;
}

// The first record of a player file, when there is one.
bool ReadFirstRecord(const GameFiles& files, const char* player_file, PlayerRecord& leader) {
  PlayerFileReader reader;
  int error = reader.Open(files.Path(player_file));
  if (error == platform::kDosFileNotFound) return false;
  Check(error);
  return reader.Next(leader);
}

void DeleteWhenThere(const String& name) {
  int error = platform::DeleteDosFile(name);
  if (error != platform::kDosFileNotFound) Check(error);
}

// A history.dat marked read-only (no write permission bit) is kept as it is, also for root,
// whom the rename that replaces it would not stop: the sysop learns of it from the run-time
// error before anything of a game's end has changed.
void CheckHistoryWritable(const GameFiles& files) {
  const String history = files.Path(kHistoryFile);
  if (platform::DosFileExists(history) && !platform::DosFileReadWrite(history)) {
    platform::RuntimeError(
        platform::NoteFileFailure(platform::kDosAccessDenied, "Writing %s failed.", history));
  }
}

}  // namespace

History ReadHistory(const GameFiles& files) {
  History history;
  SharedFilesLock lock(files);
  platform::TextFile file;
  const String name = files.Path(kHistoryFile);
  // Only a missing file is created: one that is there but cannot be read is never emptied.
  int error = file.OpenRead(name);
  if (error == platform::kDosFileNotFound) {
    Check(file.Create(name));
    Check(file.Close());
    error = file.OpenRead(name);
  }
  Check(error);
  Check(file.ReadLine(history.BestName));
  history.BestScore = ReadNumber32(file);
  Check(file.ReadLine(history.LastWinnerName));
  history.LastWinnerScore = ReadNumber32(file);
  history.CheckMonth = ReadNumber16(file);
  history.CheckDay = ReadNumber16(file);
  file.Close();
  return history;
}

void WriteHistory(const GameFiles& files, History& history) {
  // A name from a player file of another tool or an earlier version may hold a CR or a Ctrl-Z,
  // which would end its line early and leave a name where the reader expects a number.
  ControlsToBlanks(history.BestName);
  ControlsToBlanks(history.LastWinnerName);
  SharedFilesLock lock(files);
  CheckHistoryWritable(files);
  // Written whole under a new name and renamed over the old file: a kill leaves one or the other.
  const String new_history = files.Path(kNewHistoryFile);
  platform::TextFile file;
  Check(file.Create(new_history));
  Check(file.WriteLine(history.BestName));
  Check(file.WriteLine(DecimalText(history.BestScore)));
  Check(file.WriteLine(history.LastWinnerName));
  Check(file.WriteLine(DecimalText(history.LastWinnerScore)));
  Check(file.WriteLine(DecimalText(history.CheckMonth)));
  Check(file.WriteLine(DecimalText(history.CheckDay)));
  Check(file.Close());
  Check(platform::ReplaceDosFile(new_history, files.Path(kHistoryFile)));
}

History WriteHistoryWithLeader(const GameFiles& files, const PlayerRecord* leader) {
  SharedFilesLock lock(files);
  // Another node may have ended a game or recorded a check since this one read the history.
  History history = ReadHistory(files);
  if (leader != nullptr && leader->Score > history.BestScore) {
    history.BestScore = leader->Score;
    history.BestName = leader->Name.view();
  }
  WriteHistory(files, history);
  return history;
}

bool GameEndUnfinished(const GameFiles& files) {
  return platform::DosFileExists(files.Path(kEndedGameFile));
}

bool ReadLeader(const GameFiles& files, PlayerRecord& leader) {
  return ReadFirstRecord(files, kPlayerFile, leader);
}

// The old game leaves its place in one rename, so that a failure before it leaves the game whole
// and a kill after it leaves an end that the next start finishes.
void SetEndedGameAside(const GameFiles& files) {
  CheckHistoryWritable(files);
  int error = platform::RenameDosFile(files.Path(kPlayerFile), files.Path(kEndedGameFile));
  if (error != platform::kDosFileNotFound) Check(error);
}

void FinishGameEnd(const GameFiles& files, History& history, const platform::CalendarDate& today) {
  PlayerRecord winner;
  // With no player at all there is no winner: the last game's winner stays as it was.
  if (ReadFirstRecord(files, kEndedGameFile, winner)) {
    history.LastWinnerName = winner.Name.view();
    history.LastWinnerScore = winner.Score;
    if (winner.Score > history.BestScore) {
      history.BestName = winner.Name.view();
      history.BestScore = winner.Score;
    }
  }
  RecordGameCheck(files, history, today);
  DeleteWhenThere(files.Path(kEndedGameFile));
  // Turns cut off in the game that ended are not carried into the new one.
  DropEndedTurns(files);
}

void RecordGameCheck(const GameFiles& files, History& history,
                     const platform::CalendarDate& today) {
  history.CheckMonth = static_cast<std::int16_t>(today.month);
  history.CheckDay = static_cast<std::int16_t>(today.day);
  WriteHistory(files, history);
}
