#include "game/data/history.h"

#include "door/console/door_output.h"
#include "game/data/decimal_text.h"
#include "game/data/game_state.h"
#include "game/data/player_stream.h"
#include "game/data/shared_files_lock.h"
#include "platform/dos_file.h"
#include "platform/exit.h"

namespace {

constexpr const char* kHistoryFile = "history.dat";
constexpr const char* kPlayerFile = "user.dat";

void Check(int error) {
  if (error != platform::kDosOk) platform::RuntimeError(error);
}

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

// The first record of the player file, when there is one.
bool ReadLeader(PlayerRecord& leader) {
  PlayerFileReader reader;
  int error = reader.Open(kPlayerFile);
  if (error == platform::kDosFileNotFound) return false;
  Check(error);
  return reader.Next(leader);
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
  WriteHistory(game.history.CheckMonth, game.history.CheckDay);
}

void EndGame(GameState& game) {
  History& history = game.history;
  PlayerRecord winner;
  // With no player at all there is no winner: the last game's winner stays as it was.
  if (ReadLeader(winner)) {
    history.LastWinnerName = winner.Name.view();
    history.LastWinnerScore = winner.Score;
    if (winner.Score > history.BestScore) {
      history.BestName = winner.Name.view();
      history.BestScore = winner.Score;
    }
  }
  int error = platform::DeleteDosFile(kPlayerFile);
  if (error != platform::kDosFileNotFound) Check(error);
  RecordCheck(game);
  game.GameWasReset = true;
  game.PlayedToday = false;
  LoadGameData();
}

}  // namespace

void ReadHistory() {
  History& history = Game().history;
  SharedFilesLock lock;
  platform::TextFile file;
  if (file.OpenRead(kHistoryFile) != platform::kDosOk) {
    Check(file.Create(kHistoryFile));
    Check(file.Close());
    Check(file.OpenRead(kHistoryFile));
  }
  Check(file.ReadLine(history.BestName));
  history.BestScore = ReadNumber32(file);
  Check(file.ReadLine(history.LastWinnerName));
  history.LastWinnerScore = ReadNumber32(file);
  history.CheckMonth = ReadNumber16(file);
  history.CheckDay = ReadNumber16(file);
  file.Close();
}

void WriteHistory(std::int16_t check_month, std::int16_t check_day) {
  const History& history = Game().history;
  SharedFilesLock lock;
  platform::TextFile file;
  Check(file.Create(kHistoryFile));
  Check(file.WriteLine(history.BestName));
  Check(file.WriteLine(DecimalText(history.BestScore)));
  Check(file.WriteLine(history.LastWinnerName));
  Check(file.WriteLine(DecimalText(history.LastWinnerScore)));
  Check(file.WriteLine(DecimalText(check_month)));
  Check(file.WriteLine(DecimalText(check_day)));
  Check(file.Close());
}

void CheckGameEnd() {
  GameState& game = Game();
  SharedFilesLock lock;
  // Another node may have ended the game or recorded today's check since this one loaded the
  // data: decide on what the files say now.
  ReadHistory();
  PlayerRecord leader;
  game.LeaderScore = ReadLeader(leader) ? leader.Score : 0;

  bool check_to_record = false;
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
