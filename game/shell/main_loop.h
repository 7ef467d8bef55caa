// The main menu loop: one key at a time, until E or e (Q, q, X and x lead there too). The loop
// draws the menu again after each command that leaves a screen of its own (a turn played, V, L,
// I, makeup days, the sysop menu); a refusal under the menu is blanked and the menu stays.
#pragma once

void MainLoop();
