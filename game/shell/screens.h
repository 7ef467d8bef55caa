// The game's own screens around the main loop: the ANSI check, the title, the main menu and
// the exit screen.
#pragma once

// May end the program (status 0) when the caller declines.
void CheckAnsiTerminal();
// The title screen (drawn only with ANSI) and a wait for a key.
void ShowTitleScreen();
// Draws the main menu; reads no key.
void ShowMainMenu();
// The goodbye screen and a wait for a key; does not end the program.
void ShowExitScreen();
