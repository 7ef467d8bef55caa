// quizlord-league toss on a board: what the door does after a turn, for every player at once,
// so that a turn saved by a door that was killed before it counted the turn is counted now.
// Used by the sysop's tool only, so it may allocate.
#pragma once

#include <cstdint>

#include "game/league/board/board_state.h"
#include "game/league/league_config.h"
#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

// Counts every user.dat record into board.dat (CountPlayerRecord; a player board.dat lacks gets
// an entry with nothing counted before) and rewrites it by points when any entry changed.
int RecountBoardTotals(const GameFiles& files, bool& changed);

struct BoardRunReport {
  bool Counted = false;     // board.dat changed
  bool PacketSent = false;  // a packet was built (and queued, unless the mailer held the flag)
  BoardState State;         // as the run left it
};

// Under the game's lock: the league's folders and state (joining when new), the arrived
// snapshots applied, every player counted, and a packet sent when it holds anything the last one
// that reached the mailer did not. False on a failure (`message` says which).
bool RunBoardToss(const GameFiles& files, const LeagueConfig& config, BoardRunReport& report, String& message);
