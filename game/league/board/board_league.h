// A board's part in a league (league.cfg in the game directory): its season totals counted after
// every saved turn and sent to the league's hub through the sysop's mailer, and the hub's
// snapshot of the whole league applied when it arrives. Without league.cfg none of it runs.
#pragma once

#include "game/league/board/board_side.h"
#include "game/league/league_config.h"
#include "game/league/wire/league_view.h"
#include "game/store/game_files.h"
#include "game/store/player_file.h"

// The league as one run of the door knows it: league.cfg as read and the snapshot applied last.
// A value: the session holds the door's (GameState::League), a test its own. Large (league.cfg's
// member lines and a whole LeagueView): kept where it lives for the run, not on a stack.
class BoardLeague {
 public:
  // Reads the directory's league.cfg. Absent: the league is off and nothing of it shows. Wrong in
  // any way: the sysop is told which line (local screen, and standard error when headless), the
  // league is off and the game plays on. On: the snapshots that have arrived are applied, under
  // the game's lock. At door start-up, after LoadGameData; again, it starts afresh.
  void Start(const GameFiles& files);

  // league.cfg was read and is valid.
  bool On() const { return on_; }

  // The snapshot applied last (at Start or before), nullptr when none has arrived yet or the
  // league is off.
  const LeagueView* View() const { return on_ ? shown_.get() : nullptr; }

  // Under the same hold of the game's lock as the save, right after it: counts the `count`
  // records `saved` (as the save stored them: one node's turn, or several nodes' saved at once)
  // into the board's season totals in one rewrite of board.dat, which takes the packet's sequence
  // number too, then writes and queues one packet for the hub and records it in queued.dat. Does
  // nothing when the league is off.
  void TurnsSaved(const GameFiles& files, const PlayerRecord* saved, int count);
  void TurnSaved(const GameFiles& files, const PlayerRecord& saved) { TurnsSaved(files, &saved, 1); }

 private:
  LeagueConfig config_;
  bool on_ = false;
  AppliedView shown_;
};
