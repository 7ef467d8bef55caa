// The sysop's terminal: when the program runs on one, the local screen is mirrored onto it and
// the local keyboard read from it in raw mode; its modes are put back at every end, a crash
// included.
#pragma once

namespace platform {

// When both descriptors are terminals: keeps the terminal's modes, sets raw mode, installs the
// terminal display and keyboard, watches `in_fd` for the wait point and installs handlers that
// restore the terminal on a crash signal. Returns false and changes nothing otherwise (and when
// a local terminal is already open).
bool OpenLocalTerminal(int in_fd, int out_fd);

// Puts the terminal back as it was found (colours, cursor, modes). Idempotent; nothing without
// an open local terminal.
void RestoreLocalTerminal();

// Raw mode again after RestoreLocalTerminal (around a program run in between); the next
// refresh draws the whole screen anew. A program that took the terminal's foreground (a shell
// with job control) gives it back to the door first.
void ResumeLocalTerminal();

// Gives the local terminal up: restores it, uninstalls its display, keyboard and crash handlers
// and forgets it, so that the screen runs headless and OpenLocalTerminal may be called again.
// Nothing without an open local terminal.
void CloseLocalTerminal();

// When `fd` is the local terminal's device (a BBS that hands its caller's terminal over as a
// descriptor), the local terminal is closed: the caller's line cannot be the sysop's view too,
// so the screen runs headless from then on.
void CloseLocalTerminalOn(int fd);

// True while a local terminal is open (the sysop's screen and keyboard).
bool LocalTerminalOpen();

}  // namespace platform
