#include "game/play/turn_save.h"

#include <algorithm>

#include "door/console/door_output.h"
#include "game/data/game_state.h"
#include "game/data/player_file.h"
#include "game/data/shared_files_lock.h"
#include "game/data/waiting_turns.h"
#include "game/league/board_league.h"
#include "game/play/bulletins.h"

void SaveTurn() {
  GameState& game = Game();
  const PlayerRecord caller = PlayerRecordToSave();
  // Offered before the wait: a node that gets the lock first saves this turn with its own.
  OfferedTurn offer(game.Files, caller);
  SharedFilesLock lock(game.Files);
  if (offer.Saved()) {
    DoorSetColor(0, 0);
    return;
  }
  // This node saves its own turn: no save after this one may take the offer.
  offer.Withdraw();
  const WaitingTurns& others = TakeWaitingTurns(game.Files);
  static PlayerRecord saved[kMostPlayersSavedAtOnce];
  std::copy(others.Records, others.Records + others.Count, saved);
  // The caller's turn last: of one name given twice (a caller at two nodes at once) it counts.
  saved[others.Count] = caller;
  SavePlayers(game.Files, saved, others.Count + 1);
  DoorSetColor(0, 0);
  LeagueTurnsSaved(game.Files, saved, others.Count + 1);
  WriteBulletins();
  // Only now are the others told: their turns are on the disk, and so is what follows a save.
  MarkWaitingTurnsSaved();
}
