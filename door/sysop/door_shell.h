// The sysop's shell escape (Alt-D).
#pragma once

void DoorShell();
