// The Instructions command: the rules in a box, with the line saying how the current game is
// won; without ANSI the text file "instruct.asc" instead.
#pragma once

// Shows the instructions and waits for a key; the screen stays as it is, in colour 0 on 0.
void ShowInstructions();
