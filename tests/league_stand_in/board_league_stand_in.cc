/*
 * Records the saved turns handed to the league so that tests can read them back; StartLeague must
 * find league.cfg first, or turns are ignored.
 */
#include "game/league/board_league.h"
#include "platform/files/dos_file.h"
#include "tests/league_stand_in/league_stand_in.h"

namespace {

bool league_on = false;
int turn_count = 0;
StandInLeagueTurn turns[kStandInTurnsKept];

}  // namespace

void StartLeague(const GameFiles& files) {
  league_on = platform::DosFileExists(files.Path("league.cfg"));
  turn_count = 0;
}

bool LeagueOn() { return league_on; }

const LeagueView* CurrentLeagueView() { return nullptr; }

void LeagueTurnSaved(const GameFiles&, const PlayerRecord& saved) {
  if (!league_on) return;
  // Turns past kStandInTurnsKept are counted but not kept.
  if (turn_count < kStandInTurnsKept) turns[turn_count] = {saved, TopTenOfLastSave() != nullptr};
  ++turn_count;
}

int StandInLeagueTurnCount() { return turn_count; }

// The index must be below both the turn count and kStandInTurnsKept.
const StandInLeagueTurn& StandInLeagueTurnAt(int index) { return turns[index]; }
