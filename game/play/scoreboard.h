// The View Scores command: the history header and every player of the game, ten to a page.
#pragma once

// Lists "user.dat" (through the working record, which is put back from the kept copy at the
// end), may promote the leader to all-time best and rewrites "history.dat"; ends in colour 0 on
// 0. The caller takes the kept copy first.
void ShowScoreboard();
