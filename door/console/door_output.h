// Output: every screen is drawn through these. Each shows its text on the local screen through
// the ANSI interpreter and, when a caller is connected (BaudRate not 0), sends the same bytes to
// the serial port.
#pragma once

#include <cstdint>
#include <string_view>

void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text);
// A line that ends the door: DoorWriteLn, and, when no terminal shows the local screen, the same
// line on standard error for the BBS's log.
void DoorWriteLnLogged(std::string_view text);
void DoorWriteInt(std::int16_t value);
void DoorWriteLong(std::int32_t value);
// `count` copies of `ch` (a line of a box, a run of blanks), written as DoorWrite writes them; at
// most 255, and nothing for a count of 0 or less.
void DoorWriteRepeated(char ch, int count);
// Colours 0-15 (a background of 8-15 sets blink); nothing happens without ANSI.
void DoorSetColor(int foreground, int background);
// With ANSI the clear goes out as kAnsiClearScreen, otherwise as a form feed; then the status
// line is redrawn.
void DoorClearScreen();
// ESC "[2J" homes the cursor on a BBS terminal but not on a VT-style one, so the home follows.
inline constexpr std::string_view kAnsiClearScreen = "\x1b[2J\x1b[H";
// Column x, row y, from 1; nothing happens without ANSI.
void DoorGotoXY(int x, int y);

// The local side only.
void LocalWrite(std::string_view text);
void LocalSetColor(int foreground, int background);
// The serial side only, queued for the port (ComQueueBytes, door/serial/com_port.h); nothing
// while the port is not open.
void ComSendString(std::string_view text);

// The SGR sequence for a text attribute: ESC "[0", ";5" for blink, ";1" for bright, then the
// foreground and background colours. A view of text that lasts the whole run.
std::string_view AnsiColorSequence(std::uint8_t attribute);
