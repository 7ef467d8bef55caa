// A stand-in for the board's side of a league (game/league/board_league.h) while the real one is
// not in the tree: the league is on when the directory holds league.cfg, no snapshot ever
// arrives, and the turns handed to LeagueTurnSaved are recorded for the tests to look at.
// CMake links it only while game/league/board_league.cc does not exist.
#pragma once

#include "game/data/player_file.h"

struct StandInLeagueTurn {
  PlayerRecord saved;
  bool same_hold_as_save = false;  // called under the hold of the lock its SavePlayer ran in
};

// The calls of LeagueTurnSaved while the league was on, since the last StartLeague; the first
// kStandInTurnsKept of them are kept.
inline constexpr int kStandInTurnsKept = 8;
int StandInLeagueTurnCount();
const StandInLeagueTurn& StandInLeagueTurnAt(int index);
