// Sysop chat (F10). The chat itself comes later; the flag is what the key handler reads.
#pragma once

extern bool ChatActive;

void DoorChat();
