// The league bulletins: the league's standings as the hub's snapshot gives them, for the BBS to
// show, at the paths the sysop lists in league.cfg.
#pragma once

#include <span>

#include "game/league/wire/league_view.h"
#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

// The first this many players of the standings are listed.
inline constexpr int kLeagueBulletinPlayers = 20;

// Writes one bulletin at each path, its markup by the name's end in any letter case: ".ans"
// ANSI, ".bbs" "@" colour codes, anything else (".asc") plain text. Each holds the game's banner,
// the league's name and season, the first kLeagueBulletinPlayers standings (rank, player, board,
// turns, points) and the last season's winner.
//
// Each is written to league/bulletin.tmp in the game directory and renamed over its path, under
// the game's lock (the temporary name is shared by every node). A path that names one of the
// game's own files, league.cfg or anything in the league folder is refused. A bulletin refused or
// not written is skipped with a message to the sysop (WriteLocalMessage), its old file kept; the
// others are written and nothing ends.
void WriteLeagueBulletins(const GameFiles& files, std::span<const String> paths,
                          const LeagueView& view);
