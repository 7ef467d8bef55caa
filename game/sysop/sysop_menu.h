// The Sysop Functions menu, for the caller whose name is the sysop's: erase the player database,
// set a bank's next-question pointer, review submitted questions.
#pragma once

// Runs the menu until Q or Exit to BBS (E) and draws nothing after that key: the main loop shows
// the exit screen after E and draws its menu again. True after E: the program is to end as after
// the main menu's own exit.
bool SysopMenu();
