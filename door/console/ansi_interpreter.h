// The local ANSI interpreter: turns the door's output stream into operations on the local
// screen's window, so the sysop sees the colours and positions an ANSI caller sees.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/fixed_string.h"

// Feeds one character of output.
void AnsiInterpretChar(std::uint8_t ch);
// Feeds each character of `text` in turn.
void AnsiInterpretText(std::string_view text);
// Removes the leading decimal digits of `text` and gives their value (0 when there are none).
std::uint16_t AnsiTakeNumber(String& text);

// What feeding a sequence the door writes itself does, without reading its text: the colour of
// AnsiColorSequence(attribute) set, the cursor moved to column x, row y of the window as by
// ESC "[y;xH". False, with nothing done, while another sequence is half read (its text must then
// be fed, to end that one as it would) or for a position the sequence does not spell as given.
bool AnsiSetAttribute(std::uint8_t attribute);
bool AnsiGotoXY(int x, int y);

// The current colours of the local screen: foreground 0-15 and background 0-15 (8-15 = blink).
int DoorForeground();
int DoorBackground();

// Copies columns x1-x2 of rows y1-y2 (absolute positions) of video memory to or from `buffer`,
// row after row, two bytes a cell. The cursor and the attribute are not changed.
void ScreenSave(int x1, int y1, int x2, int y2, std::uint8_t* buffer);
void ScreenRestore(int x1, int y1, int x2, int y2, const std::uint8_t* buffer);

// What the interpreter keeps between characters. The pending sequence's length is its state:
// 0 plain text, 1 ESC seen, 2 ESC "[" seen, 3 and more parameters being collected.
struct AnsiState {
  String pending;
  int saved_x = 1;  // the position ESC "[s" saved
  int saved_y = 1;
};

// The interpreter's state for the local screen.
AnsiState& LocalAnsiState();
