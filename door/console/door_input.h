// Input: every key the game reads comes through DoorReadKey, which enforces the caller's time
// limit, the inactivity limit and (remote) the carrier, and serves the sysop's local keys.
#pragma once

#include <cstdint>

#include "platform/text/fixed_string.h"

// The next key from the local keyboard or the caller. May end the program.
std::uint8_t DoorReadKey();
// An edited line (backspace erases, Enter ends); at most 255 characters are kept.
void DoorReadLine(String& line);
// One local key: an ordinary key is returned; a sysop key is acted on and gives 0.
std::uint8_t DoorLocalKey();
// The sysop's keys whose work stands above the console, in door/sysop: Alt-D runs `shell`, F10
// runs `chat`. The sysop's room installs them (door/sysop/sysop_keys.h) at the door's start-up;
// until then those two keys do nothing.
void DoorServeSysopKeys(void (*shell)(), void (*chat)());
// A remote caller whose carrier is gone ends the program with the carrier message, as at a
// prompt; nothing happens in local mode or while the carrier is there.
void DoorCheckCarrier();

// One short wait while the door cannot go on (another node holds the game's files): the status
// line and the time limit run, a hang-up, the sysop's keys and end signals act as at a prompt,
// and output reaches the caller; then it sleeps about `ms` milliseconds. The caller's keys, and
// the sysop's ordinary keys, stay for the next read. May end the program.
void DoorServeWhileWaiting(int ms);
// Ends the session as the door's other endings do, with `message` to the caller and the sysop
// and the end line naming the game's files busy.
[[noreturn]] void DoorEndFilesBusy(const char* message);
