// The league bulletins of league.cfg's `bulletin` lines, as the board's league writes them once a
// snapshot is applied (SetLeagueBulletinWriter): installed by the door before it starts the league and by
// the league tool before a toss.
#pragma once

#include "game/league/league_config.h"
#include "game/league/wire/league_view.h"
#include "game/store/game_files.h"

// Writes every bulletin of `config` (WriteLeagueBulletins). A path that does not start at the
// root ('/' or '\', or a drive letter and a colon) is taken from the game directory, also when
// the tool runs elsewhere: a mailer's exec hook starts it in the mailer's own folder.
void WriteConfiguredLeagueBulletins(const GameFiles& files, const LeagueConfig& config, const LeagueView& view);
