// The files the game keeps in its directory. None of them may be replaced by anything but the
// game's own code (a bulletin path naming one is refused).
#pragma once

#include <string_view>

#include "game/data/shared_files_lock.h"

constexpr std::string_view kGameOwnFiles[] = {
    "user.dat",   "newuser.dat", "history.dat", "options.cfg", "mques.dat", "tques.dat",
    "fques.dat",  "nquesm.dat",  "nquest.dat",  "nquesf.dat",  "mques.txt", "tques.txt",
    "fques.txt",  kSharedFilesLockName,
    // The temporary names the rewrites go through, and the ended game kept until its end is
    // recorded.
    "history.tmp", "endgame.dat", "nquesm.tmp", "nquest.tmp", "nquesf.tmp", "ques.tmp",
};
