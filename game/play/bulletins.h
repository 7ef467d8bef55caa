// The top-ten bulletins written after every turn: an ANSI file, a plain text file and a file
// with "@" colour codes, each built under a temporary name and then put at its path.
#pragma once

// Lists the first ten records of "user.dat" through the working record and writes the three
// bulletins at the paths of the game options (none when the ANSI path is "0"). Leaves the
// colour at 0 on 0. Called under the same hold of the lock as the SavePlayer before it, it takes
// the records as that save wrote them instead of reading the file again. The bulletins are not
// synced to the disk: the next turn writes them again.
//
// The temporary names are shared by every node in the directory, so the writing and moving
// happen under the game data's file lock. Each bulletin replaces the old one in one step; a
// path that names the bulletin's own temporary file keeps the finished file there.
void WriteBulletins();
