#include "door/sysop/door_chat.h"

bool ChatActive = false;

// The split-screen and line chat are not built yet: F10 does nothing for now.
void DoorChat() {}
