#include "game/store/history.h"

#include "door/console/door_output.h"
#include "game/session/game_state.h"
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
bool ReadLeader(const GameFiles& files, PlayerRecord& leader, const char* player_file = kPlayerFile) {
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

bool GameIsOver(const GameState& game, bool& check_to_record) {
  const String& game_end = game.Options.GameEnd;
  if (game_end == "0") {
    check_to_record = game.Today.month != game.history.CheckMonth && game.Today.day == 1;
    return check_to_record;
  }
  check_to_record = game.Today.day != game.history.CheckDay;
  return check_to_record && game.LeaderScore >= platform::TextToNumber(game_end);
}

// Today becomes the date of the last check, in memory as in the file, so that a later rewrite
// of the history from memory (the scoreboard's) keeps it.
void RecordCheck(GameState& game) {
  game.history.CheckMonth = static_cast<std::int16_t>(game.Today.month);
  game.history.CheckDay = static_cast<std::int16_t>(game.Today.day);
  WriteHistory(game.Files, game.history);
}

// Records the winner held by the ended game's file and starts the new game. Run again after a
// kill at any step, it records the same winner: the history then already holds it.
void FinishGameEnd(GameState& game) {
  History& history = game.history;
  PlayerRecord winner;
  // With no player at all there is no winner: the last game's winner stays as it was.
  if (ReadLeader(game.Files, winner, kEndedGameFile)) {
    history.LastWinnerName = winner.Name.view();
    history.LastWinnerScore = winner.Score;
    if (winner.Score > history.BestScore) {
      history.BestName = winner.Name.view();
      history.BestScore = winner.Score;
    }
  }
  RecordCheck(game);
  DeleteWhenThere(game.Files.Path(kEndedGameFile));
  // Turns cut off in the game that ended are not carried into the new one.
  DropEndedTurns(game.Files);
  game.GameWasReset = true;
  game.PlayedToday = false;
  LoadGameData();  // creates the new game's empty player file
}

// The old game leaves its place in one rename, so that a failure before it leaves the game
// whole and a kill after it leaves an end that the next start finishes.
void EndGame(GameState& game) {
  CheckHistoryWritable(game.Files);
  int error = platform::RenameDosFile(game.Files.Path(kPlayerFile), game.Files.Path(kEndedGameFile));
  if (error != platform::kDosFileNotFound) Check(error);
  FinishGameEnd(game);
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

void CheckGameEnd() {
  GameState& game = Game();
  SharedFilesLock lock(game.Files);
  // Another node may have ended the game or recorded today's check since this one loaded the
  // data: decide on what the files say now.
  game.history = ReadHistory(game.Files);
  bool check_to_record = false;
  if (platform::DosFileExists(game.Files.Path(kEndedGameFile))) {
    // An end that was cut off (a kill, a failure) is finished first, with its own winner.
    game.ResetDue = true;
    game.ResetChecked = true;
    FinishGameEnd(game);
    DoorSetColor(0, 0);
    return;
  }
  PlayerRecord leader;
  game.LeaderScore = ReadLeader(game.Files, leader) ? leader.Score : 0;

  if (GameIsOver(game, check_to_record)) {
    game.ResetDue = true;
    game.ResetChecked = true;
    EndGame(game);  // writes the history with today's date
  } else if (check_to_record) {
    game.ResetChecked = true;
    RecordCheck(game);
  }
  DoorSetColor(0, 0);
}
