// The sysop's status line on local rows 24-25: the caller's data or the sysop key help.
// Only the local screen shows it.
#pragma once

#include <cstdint>

// Draws the status line; with `clear` the two rows are blanked first.
void DoorStatusLine(bool clear);
void HideCursor();
void ShowCursor();
