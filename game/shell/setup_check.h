// The sysop's check of a set-up before any caller (quizlord --check DOOR.CFG; quizlord-league
// check runs its game directory's and league's part, directory_check.h): everything a session
// would read, read by the session's own readers, with one line for each thing that stands in a
// caller's way and what to do about it.
//
// A step of the door that would end the program (a missing DOOR.CFG, a drop file without a
// name) runs as a trial: its messages are collected and its end comes back to the check, so the
// check goes on to the next step. Nothing is written to the game's files; a probe file made to
// see whether a directory takes new files is removed at once.
#pragma once

#include <ostream>

#include "game/shell/directory_check.h"

// DOOR.CFG (ParamStr(1)), then, unless ParamStr(2) is /L, the drop file when one is there (a
// missing one is a note: the BBS writes it for each caller), and the QUIZLORD_COMn settings.
void CheckDoorSetup(CheckReport& report);
// quizlord --check: the door's set-up, the game directory and its league (if any) of the current
// directory, then the last line. Returns the exit code: 0 when a caller could play, else 1.
int CheckSetup(std::ostream& out);
