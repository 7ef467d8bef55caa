// The Instructions command: the rules in a box, with the line saying how the current game is
// won; without ANSI the text file "instruct.asc" instead.
#pragma once

// Shows the instructions, waits for a key and draws the main menu again.
void ShowInstructions();
