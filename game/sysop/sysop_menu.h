// The Sysop Functions menu, for the caller whose name is the sysop's: erase the player database,
// set a bank's next-question pointer, review submitted questions.
#pragma once

// Runs the menu until Q; ends by drawing the main menu. True when the sysop left through
// Exit to BBS: the exit screen has been shown, and the program is to end as after the main
// menu's own exit.
bool SysopMenu();
