#include "game/session/game_end.h"

#include "door/console/door_output.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/history.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"

namespace {

bool GameIsOver(const GameState& game, bool& check_to_record) {
  const String& game_end = game.Options.GameEnd;
  if (game_end == "0") {
    check_to_record = game.Today.month != game.history.CheckMonth && game.Today.day == 1;
    return check_to_record;
  }
  check_to_record = game.Today.day != game.history.CheckDay;
  return check_to_record && game.LeaderScore >= platform::TextToNumber(game_end);
}

// Records the winner held by the ended game's file and starts the new game.
void FinishGameEnd(GameState& game) {
  FinishGameEnd(game.Files, game.history, game.Today);
  game.GameWasReset = true;
  game.PlayedToday = false;
  LoadGameData();  // creates the new game's empty player file
}

}  // namespace

void CheckGameEnd() {
  GameState& game = Game();
  SharedFilesLock lock(game.Files);
  // Another node may have ended the game or recorded today's check since this one loaded the
  // data: decide on what the files say now.
  game.history = ReadHistory(game.Files);
  bool check_to_record = false;
  if (GameEndUnfinished(game.Files)) {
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
    SetEndedGameAside(game.Files);
    FinishGameEnd(game);  // writes the history with today's date
  } else if (check_to_record) {
    game.ResetChecked = true;
    RecordGameCheck(game.Files, game.history, game.Today);
  }
  DoorSetColor(0, 0);
}
