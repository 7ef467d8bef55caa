// The League command (key L, while the board is in a league): the league's standings as the
// hub's last snapshot gave them, in the scoreboard's style.
#pragma once

#include "game/league/wire/league_view.h"

// The league's name, its season and how the season ends, the last season's winner, then rank,
// player, board id, turns and points, ten to a page with the scoreboard's prompts (Q at a page
// prompt ends the listing). Without ANSI the same in plain lines. With no snapshot yet, says that
// none has arrived and waits for a key. Ends in colour 0 on 0.
void ShowLeagueStandings();                        // of the session's BoardLeague::View()
void ShowLeagueStandings(const LeagueView* view);  // nullptr: no snapshot has arrived
