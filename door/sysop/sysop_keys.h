// The sysop's keys that this room serves, given to the door's input (door/console/door_input.h),
// which stands below it: Alt-D drops to the command interpreter, F10 opens the chat unless one
// runs. The door's start-up installs them (door/startup/door_startup.h).
#pragma once

void InstallSysopKeys();
