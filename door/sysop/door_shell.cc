#include "door/sysop/door_shell.h"

// The shell escape is not built yet: Alt-D does nothing for now.
void DoorShell() {}
