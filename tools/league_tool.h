// The commands of quizlord-league, the sysop's tool for a league (league.cfg in a game
// directory), apart from main() so that tests run them on directories of their own:
//
//   toss [DIR]     the league's work for the game directory DIR (default the current one),
//                  under the game's lock: a board applies the snapshots that arrived, counts
//                  every player and sends its packet when anything changed; the hub merges the
//                  packets that arrived (and its own board) and sends every member a snapshot
//   status [DIR]   what the league's files say: role, league, addresses, season, members,
//                  sequences, what waits in the spool and the flow files, bad packets
//   check [DIR]    without changing anything: league.cfg, the folders it names (the mailer's
//                  outbound or filebox and spool take new files, the inbound is there), the
//                  league's folder, the game's files and the lock; one line a problem, then
//                  "ready: ..." (exit 0) or the number of problems (exit 1)
//
// Run it from the mailer's arrival hook, from cron, or by hand; runs wait for each other and
// for the doors.
#pragma once

#include <ostream>

// Runs the command of `argv` (argv[0] the program's name). Reports go to `out`, faults to
// `err`. Returns the exit code: 0 the run was made (bad packets put aside are no failure of
// it), 1 league.cfg is missing or wrong or a file operation failed, 2 a wrong command line.
int RunLeagueTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
