// The text forms in which the L screen and the league bulletins show a league's standings.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/league/wire/league_view.h"
#include "game/play/shown_text.h"
#include "platform/text/fixed_string.h"

// The rank of standing `index` (from 0): players with equal points share the rank of the first
// of them ("1, 2, 2, 4").
int StandingRank(const LeagueView& view, int index);
// The board id of the standing's member; "" when its index names no member.
std::string_view StandingBoard(const LeagueView& view, const LeagueStanding& standing);

// The standing's rank (right-aligned in 4 columns), player (25), board id (8), turns (5) and
// points (10, both right-aligned), two blanks apart: 60 columns. A longer number runs on. The
// player's name as it is shown `where` (AppendShown).
void AppendStandingRow(const LeagueView& view, int index, ShownIn where, String& out);
// The headings of the same columns, as wide.
void AppendStandingHeadings(String& out);

void AppendSeason(std::uint32_t season, String& out);  // "Season 3"
// How the season ends: "Monthly", or "at 50000 points" by a target.
void AppendSeasonEnd(const LeagueView& view, String& out);
// "Season 2 was won by ANN (QNB) with 45000 points", or "No season has ended yet.", the name as it
// is shown `where`.
void AppendLastWinner(const LeagueView& view, ShownIn where, String& out);
