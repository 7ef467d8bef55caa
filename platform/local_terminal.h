// The sysop's terminal: when the program runs on one, the local screen is mirrored onto it and
// its keys become the local keyboard.
#pragma once

namespace platform {

// When both descriptors are terminals: raw mode, the terminal display and keyboard installed,
// crash signals set up to restore the terminal. Returns false (and does nothing) otherwise.
bool OpenLocalTerminal(int in_fd, int out_fd);

// Puts the terminal back as it was found; safe to call more than once, and without a terminal.
void RestoreLocalTerminal();

}  // namespace platform
