// "history.dat": the all-time best, the last game's winner and the date of the last check.
#pragma once

#include <cstdint>

#include "game/store/game_files.h"
#include "game/store/player_record.h"
#include "platform/text/fixed_string.h"
#include "platform/time/clock.h"

// The file is six CR LF text lines, one a field, in the order declared here; numbers are
// decimal text.
struct History {
  String BestName;                   // line 1: the all-time best player
  std::int32_t BestScore = 0;        // line 2
  String LastWinnerName;             // line 3: the last ended game's winner
  std::int32_t LastWinnerScore = 0;  // line 4
  std::int16_t CheckMonth = 0;       // line 5: the date of the last check for a game's end
  std::int16_t CheckDay = 0;         // line 6
};

// The six lines of the directory's history, under the shared lock (an empty file is created
// when it is missing).
History ReadHistory(const GameFiles& files);
// Writes the six lines of `history` under the shared lock and in one step (a new file renamed
// over the old one). The names' control characters (below 32, and 127) become blanks, in
// `history` as in the file, so that the file always reads back. A history.dat without write
// permission is not replaced: I/O error 5.
void WriteHistory(const GameFiles& files, History& history);
// The scoreboard's rewrite: under the shared lock, the history is read again as it stands on
// disk, the all-time best becomes `leader` when its score is greater (no leader: nullptr), and
// all six lines are written back. Returns what was written.
History WriteHistoryWithLeader(const GameFiles& files, const PlayerRecord* leader);

// The end of a game, in steps (the session's CheckGameEnd, game/session/game_end.h, runs them),
// so that a kill or a failure at any step either leaves the old game whole or leaves an end that
// the next start finishes with the same winner: the old player file is kept as "endgame.dat"
// until the history holds its winner.
//
// Whether an end was begun and is not finished yet: "endgame.dat" is there.
bool GameEndUnfinished(const GameFiles& files);
// The first record of the directory's player file; false when the file holds none or is not there.
bool ReadLeader(const GameFiles& files, PlayerRecord& leader);
// Begins the end: the player file becomes "endgame.dat" in one rename, so that a failure before
// it leaves the game whole. A history.dat marked read-only ends the program with I/O error 5
// before anything changes.
void SetEndedGameAside(const GameFiles& files);
// Finishes the end: the winner held by "endgame.dat" (its first record) becomes the last winner
// in `history`, and the best when its score is above the best's (with no player at all the last
// winner stays as it was); the check is dated `today` (RecordGameCheck); then "endgame.dat" is
// removed and the turns cut off in the ended game are dropped (turns_in_play.h). Run again after
// a kill at any step, it records the same winner.
void FinishGameEnd(const GameFiles& files, History& history, const platform::CalendarDate& today);
// Dates the last check `today`, in `history` as in the file, so that a later rewrite of the
// history from memory (the scoreboard's) keeps it.
void RecordGameCheck(const GameFiles& files, History& history,
                     const platform::CalendarDate& today);
