// A board's part in a league (league.cfg in the game directory): its season totals counted after
// every saved turn and sent to the league's hub through the sysop's mailer, and the hub's
// snapshot of the whole league applied when it arrives. Without league.cfg none of it runs.
#pragma once

#include "game/league/league_view.h"
#include "game/store/game_files.h"
#include "game/store/player_file.h"

// Reads the directory's league.cfg. Absent: the league is off and nothing of it shows. Wrong in
// any way: the sysop is told which line (local screen, and standard error when headless), the
// league is off and the game plays on. On: the snapshots that have arrived are applied, under
// the game's lock. At door start-up, after LoadGameData.
void StartLeague(const GameFiles& files);

// league.cfg was read and is valid.
bool LeagueOn();

// The snapshot applied last (at StartLeague or before), nullptr when none has arrived yet or the
// league is off.
const LeagueView* CurrentLeagueView();

// Under the same hold of the game's lock as the save, right after it: counts the `count` records
// `saved` (as the save stored them: one node's turn, or several nodes' saved at once) into the
// board's season totals in one rewrite of board.dat, which takes the packet's sequence number
// too, then writes and queues one packet for the hub and records it in state.dat. Does nothing
// when the league is off.
void LeagueTurnsSaved(const GameFiles& files, const PlayerRecord* saved, int count);
inline void LeagueTurnSaved(const GameFiles& files, const PlayerRecord& saved) { LeagueTurnsSaved(files, &saved, 1); }
