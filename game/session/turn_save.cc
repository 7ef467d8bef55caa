#include "game/session/turn_save.h"

#include <algorithm>

#include "door/console/door_output.h"
#include "game/league/board/board_league.h"
#include "game/play/bulletins.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "game/store/waiting_turns.h"

static_assert(kTurnSlots + kWaitingSlots + 1 <= kMostPlayersSavedAtOnce,
              "one save takes every turn cut off, every waiting turn and its own");

void BeginTurn(QuestionRecord (&questions)[kQuestionKinds], bool makeup) {
  PlayerRecord counted = PlayerRecordToSave();
  ++counted.DaysPlayed;
  if (makeup) ++counted.MakeupsToday;
  ClaimTurnQuestions(questions, &counted);
}

namespace {

// A save that gives up waiting for the lock takes its offer back first; one that a save has
// taken waits for it. The caller is told whether the turn is lost or kept in play for a later
// save.
class GivingUpTheSave : public LockWaitLimit {
 public:
  explicit GivingUpTheSave(OfferedTurn& offer) : offer_(offer) {}
  const char* GiveUp() override {
    if (!offer_.WithdrawUnlessTaken()) return nullptr;
    return Game().TurnInPlay >= 0 ? kTurnKeptFilesBusyMessage : kFilesBusyMessage;
  }

 private:
  OfferedTurn& offer_;
};

}  // namespace

void NoteTurnPoints() {
  const GameState& game = Game();
  NoteTurnScore(game.Files, game.TurnInPlay, game.Player.Score);
}

void SaveTurn() {
  GameState& game = Game();
  const PlayerRecord caller = PlayerRecordToSave();
  NoteTurnPoints();  // what a later save stores, should this one give up
  // Offered before the wait: a node that gets the lock first saves this turn with its own.
  OfferedTurn offer(game.Files, caller);
  GivingUpTheSave giving_up(offer);
  SharedFilesLock lock(game.Files, giving_up);
  if (offer.Saved()) {
    EndTurnsInPlay(game.Files, game.TurnInPlay);
    game.TurnInPlay = -1;
    DoorSetColor(0, 0);
    return;
  }
  // This node saves its own turn: no save after this one may take the offer.
  offer.Withdraw();
  // Of one name given twice the later counts: a turn cut off goes before a waiting turn, and the
  // caller's own turn (a caller at two nodes at once) goes last.
  static PlayerRecord saved[kMostPlayersSavedAtOnce];
  const EndedTurns& cut_off = TakeEndedTurns(game.Files);
  int count = static_cast<int>(std::copy(cut_off.Records, cut_off.Records + cut_off.Count, saved) - saved);
  const WaitingTurns& others = TakeWaitingTurns(game.Files);
  count = static_cast<int>(std::copy(others.Records, others.Records + others.Count, saved + count) - saved);
  saved[count++] = caller;
  SavePlayers(game.Files, saved, count);
  DoorSetColor(0, 0);
  game.League.TurnsSaved(game.Files, saved, count);
  WriteBulletins();
  // Only now are the turns let go of and the others told: they are on the disk, and so is what
  // follows a save.
  EndTurnsInPlay(game.Files, game.TurnInPlay);
  game.TurnInPlay = -1;
  MarkWaitingTurnsSaved();
}
