// "history.dat": the all-time best, the last game's winner and the date of the last check.
#pragma once

#include <cstdint>

#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

struct PlayerRecord;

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
// Once at start-up, on the session's state and directory: ends the current game when it is
// over. The end is recorded so that a kill or a failure at any step either leaves the old game
// whole or leaves an end that the next start finishes with the same winner (the old player file
// is kept as "endgame.dat" until the history holds its winner).
void CheckGameEnd();
