// Whether the door's user may work in a game directory at all: checked at start-up, before the
// caller sees anything (the session's RequireWritableGameDirectory), and usable by any check of an
// installation.
#pragma once

#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

// True when this process may make, replace and remove files in the game directory, as every
// claim and every save does (platform::DosDirectoryWritable).
bool GameDirectoryWritable(const GameFiles& files);

// What the sysop is told when it may not, one line without a line end: "The game directory
// /srv/bbs/quizlord cannot be written by this user: every node's user must be able to make and
// replace files there." The directory is named as a full path where it can be found.
String UnwritableGameDirectoryText(const GameFiles& files);
