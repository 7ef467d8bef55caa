/*
 * Draws rows 24 and 25 of the local screen by writing characters and attributes straight into
 * video memory, so nothing of them goes through the ANSI interpreter or to the caller.
 * DoorStatusLine hides the cursor, notes its position and the colour, draws one of the two layouts
 * in the status colour and then puts the door's window, position and colour back. The cursor shape
 * is kept for the whole run, from the first time it is hidden or shown.
 */
#include "door/console/status_line.h"

#include <cstdio>

#include "door/session/door_session.h"
#include "door/session/door_time.h"
#include "platform/local/screen.h"

namespace {

constexpr std::uint8_t kStatusAttribute = 0x70;
constexpr std::uint16_t kHiddenCursor = 0x2000;
// 0xFFFF stands for a shape not read yet. It has to be read before the first hiding, or ShowCursor
// would bring back the hidden shape.
std::uint16_t saved_cursor_shape = 0xFFFF;

struct HelpText {
  int column;
  int row;
  const char* text;
};

constexpr HelpText kKeyHelp[] = {
    {2, 24, "[F6] Take 5 Minutes"},  {30, 24, "[ALT]+[D] Drop To DOS"}, {65, 24, "[F9] Quit Door"},
    {2, 25, "[F7] Give 5 Minutes"},  {30, 25, "[F10] Chat Mode"},
};

// Writes into the status rows at an absolute position. Text past column 80 is cut rather than
// wrapped, so a long name can never scroll the status window.
void PutText(int column, int row, std::string_view text) {
  platform::Screen& screen = platform::LocalScreen();
  // Text that starts left of the screen loses its first characters: at column -2 three are dropped
  // and the rest starts in column 1.
  if (column < 1) {
    if (static_cast<std::size_t>(1 - column) >= text.size()) return;
    text.remove_prefix(static_cast<std::size_t>(1 - column));
    column = 1;
  }
  std::uint8_t* video = screen.video_memory();
  for (char ch : text) {
    if (column > platform::Screen::kColumns) break;
    // A cell is two bytes, the character and its attribute, and a row is 160 bytes: row 24, column
    // 2 lies at 23 * 160 + 2 = 3682.
    std::uint8_t* cell = video + (row - 1) * 160 + (column - 1) * 2;
    cell[0] = static_cast<std::uint8_t>(ch);
    cell[1] = screen.attribute();
    ++column;
  }
  screen.Touch();
}

void PutNumber(int column, int row, const char* format, long value) {
  char text[24];
  std::snprintf(text, sizeof text, format, value);
  PutText(column, row, text);
}

void DrawCallerData() {
  const DoorSession& door = Door();
  String name(door.UserName);
  name.Append(' ');
  PutText(2, 24, name);
  // Centred on column 40: a title of 14 characters starts in column 33. It is drawn after the name
  // and covers a long one.
  PutText(40 - static_cast<int>(door.ProgramTitle.size() / 2), 24, door.ProgramTitle);
  PutText(66, 24, "Time On  : ");
  // Padded to three places, so that a shorter number wipes out a longer one when the rows are not
  // cleared.
  PutNumber(77, 24, "%3ld", DoorTimeOn());
  PutText(2, 25, "Security Level: ");
  PutNumber(18, 25, "%ld", door.SecurityLevel);
  PutText(33, 25, "[HOME] For Help");
  char speed[24];
  if (door.BaudRate != 0) {
    std::snprintf(speed, sizeof speed, "(%ld)", static_cast<long>(door.BaudRate));
  } else {
    std::snprintf(speed, sizeof speed, "(LOCAL)");
  }
  PutText(55 - static_cast<int>(std::string_view(speed).size() / 2), 25, speed);
  PutText(66, 25, "Time Left :");
  // Turns negative once the caller has been on for longer than the minutes allowed.
  PutNumber(77, 25, "%3ld", door.MinutesAllowed - DoorTimeOn());
}

void DrawKeyHelp() {
  for (const HelpText& help : kKeyHelp) PutText(help.column, help.row, help.text);
}

void ReadCursorShapeOnce() {
  if (saved_cursor_shape == 0xFFFF) saved_cursor_shape = platform::LocalScreen().cursor_shape();
}

}  // namespace

void HideCursor() {
  ReadCursorShapeOnce();
  platform::LocalScreen().set_cursor_shape(kHiddenCursor);
}

void ShowCursor() {
  ReadCursorShapeOnce();
  platform::LocalScreen().set_cursor_shape(saved_cursor_shape);
}

void DoorStatusLine(bool clear) {
  platform::Screen& screen = platform::LocalScreen();
  HideCursor();
  int x = screen.CursorX();
  int y = screen.CursorY();
  std::uint8_t attribute = screen.attribute();
  screen.SetWindow(1, 24, 80, 25);
  screen.set_attribute(kStatusAttribute);
  if (clear) screen.ClearWindow();
  if (Door().StatusHelp) {
    DrawKeyHelp();
  } else {
    DrawCallerData();
  }
  // The window goes back to rows 1-23 whatever it was before, and ahead of GotoXY, because x and y
  // were read in the door's window and not in this one.
  screen.SetWindow(1, 1, 80, 23);
  screen.GotoXY(x, y);
  screen.set_attribute(attribute);
  ShowCursor();
}
