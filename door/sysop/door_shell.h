// The sysop's shell escape (Alt-D): the caller is told and waits, the sysop's command
// interpreter runs on the local terminal, and afterwards the directory and both screens are
// as they were.
#pragma once

void DoorShell();
