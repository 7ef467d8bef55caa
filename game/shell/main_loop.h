// The main menu loop: one key at a time, until E or e (Q, q, X and x lead there too).
#pragma once

void MainLoop();
