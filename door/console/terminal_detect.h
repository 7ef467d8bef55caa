// Asking the caller's terminal what it is: the ANSI cursor-position request and the RIPscrip
// version query, each waiting briefly for the first character of an answer. The RIP query is
// followed by a cursor-position request, whose report, coming first, ends the wait at once; an
// answer is read up to the report's last byte, or until a second passes without a character.
#pragma once

#include <cstdint>

// The next character from the caller (0-255), or -1 when none came within `seconds`.
std::int16_t DoorWaitChar(std::int16_t seconds);
bool DoorDetectAnsi();  // always true in local mode
bool DoorDetectRip();   // always false in local mode
