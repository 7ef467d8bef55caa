// The start-up's check for the end of the game, on the session's state and directory.
#pragma once

// Once at start-up, under the logon's hold of the lock: finishes an end that was cut off (a kill,
// a failure), or ends the current game when it is over (the calendar month passed, or the
// leader reached the target score of options.cfg), in the store's steps (history.h); otherwise
// records today's check once a day. An end makes the caller's data the new game's (LoadGameData).
// The colour is 0 on 0 afterwards.
void CheckGameEnd();
