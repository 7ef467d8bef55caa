// The sysop's chat with the caller (F10): a split screen for ANSI terminals, a scrolling line
// mode for others, both with word wrap; ESC from the sysop puts the game's screen back.
#pragma once

#include <cstdint>

// Set while a chat runs; the key handler ignores F10 meanwhile.
extern bool ChatActive;

// Runs a chat until the sysop presses ESC, then repaints the screen it interrupted.
void DoorChat();

// Draws a saved full screen (the layout of ScreenSave, 4000 bytes) on both sides, every cell
// with its colour, then sets the colour and puts the cursor (window column and row) back.
// Row 23 is sent up to column 78 only, so that the caller's screen never scrolls.
void DoorRepaintScreen(const std::uint8_t* buffer, int column, int row, int foreground, int background);
