/*
 * Each output byte runs through a small state machine whose place is marked by the length of
 * `state.pending`, so a sequence may be cut anywhere between two calls. Plain bytes go to the
 * local screen, ESC opens a sequence, and the character that ends it either acts at once or hands
 * the collected parameters to RunSequence. AnsiSetAttribute and AnsiGotoXY reach the same result
 * without any text, but refuse while a sequence is half read. ScreenSave and ScreenRestore copy
 * video memory directly and leave that state alone.
 */
#include "door/console/ansi_interpreter.h"

#include <cstring>
#include <string_view>

#include "platform/local/pc_colors.h"
#include "platform/local/screen.h"

namespace {

constexpr std::uint8_t kEsc = 27;

AnsiState state;

platform::Screen& Console() { return platform::LocalScreen(); }

bool IsDigit(std::uint8_t ch) { return ch >= '0' && ch <= '9'; }

void MoveBy(int dx, int dy) { Console().GotoXY(Console().CursorX() + dx, Console().CursorY() + dy); }

// Outside a sequence most bytes are the screen's own to show (CR, LF and BEL included); these
// are not.
bool ShownAsItIs(std::uint8_t ch) {
  return ch != kEsc && ch != 0x00 && ch != 0x08 && ch != 0x7F && ch != 0x09 && ch != 0x0C;
}

void WritePlain(std::uint8_t ch) {
  platform::Screen& console = Console();
  if (ShownAsItIs(ch)) {
    console.WriteChar(ch);
    return;
  }
  switch (ch) {
    case kEsc:
      state.pending.Assign("\x1b");
      break;
    case 0x00:
      break;
    case 0x08:
    case 0x7F:
      // Column 1 is the limit, so erasing does not climb to the row above. Elsewhere the blank
      // overwrites the cell on the left and the second backspace returns to it: from column 4 the
      // cursor ends in column 3.
      if (console.CursorX() != 1) console.WriteText("\b \b");
      break;
    case 0x09:
      // Writes at least one blank, then stops one past a multiple of 8: columns 1 and 8 both lead
      // to 9, and column 9 leads to 17. Testing first would make a tab in column 9 do nothing.
      do {
        console.WriteChar(' ');
      } while (console.CursorX() % 8 != 1);
      break;
    case 0x0C:
      console.ClearWindow();
      break;
    default:
      break;
  }
}

void AfterEscape(std::uint8_t ch) {
  if (ch == '[') {
    state.pending.Append('[');
  } else if (ch == kEsc) {
    // The older ESC is shown and the new one takes its place; `pending` already holds one ESC, so
    // it is left as it is.
    Console().WriteChar(kEsc);
  } else {
    Console().WriteChar(kEsc);
    Console().WriteChar(ch);
    state.pending.Clear();
  }
}

// ESC "[" followed directly by a letter.
void AfterBracket(std::uint8_t ch) {
  if (IsDigit(ch)) {
    state.pending.Append(static_cast<char>(ch));
    return;
  }
  // Whatever is not a digit ends the sequence here, ';' and '?' included: of ESC "[;5H" the ';' is
  // swallowed and "5H" appears as text.
  state.pending.Clear();
  switch (ch) {
    case 's':
      state.saved_x = Console().CursorX();
      state.saved_y = Console().CursorY();
      break;
    case 'u':
      Console().GotoXY(state.saved_x, state.saved_y);
      break;
    case 'K':
      // Clears only in this bare form; RunSequence has no case for K, so ESC "[0K" does nothing.
      Console().ClearToEndOfLine();
      break;
    case 'H':
    case 'F':
      Console().GotoXY(1, 1);
      break;
    case 'A':
      MoveBy(0, -1);
      break;
    case 'B':
      MoveBy(0, 1);
      break;
    case 'C':
      MoveBy(1, 0);
      break;
    case 'D':
      MoveBy(-1, 0);
      break;
    default:
      break;  // the sequence is dropped, the character not shown
  }
}

std::uint8_t ApplyRendition(std::uint8_t attribute, std::uint16_t n) {
  if (n == 0) return 0x07;
  if (n == 1) return attribute | 0x08;
  if (n == 5) return attribute | 0x80;
  // The mask F8h keeps bright, blink and the background, while 8Fh below keeps blink and the whole
  // foreground. From 07h the parameters 1, 33, 44 give 0Fh, 0Eh and 1Eh.
  if (n >= 30 && n <= 37) return static_cast<std::uint8_t>((attribute & 0xF8) | platform::kAnsiToPcColor[n - 30]);
  if (n >= 40 && n <= 47) return static_cast<std::uint8_t>((attribute & 0x8F) | (platform::kAnsiToPcColor[n - 40] << 4));
  return attribute;
}

// Removes the leading decimal digits of `text` and gives their value (0 when there are none).
std::uint16_t TakeNumber(std::string_view& text) {
  std::uint16_t n = 0;
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(static_cast<std::uint8_t>(text[digits]))) {
    // Cut to 16 bits at each digit, so 65535 is the largest value read as written and 65536 comes
    // out as 0.
    n = static_cast<std::uint16_t>(n * 10 + (text[digits] - '0'));
    ++digits;
  }
  text.remove_prefix(digits);
  return n;
}

bool TakeSemicolon(std::string_view& text) {
  if (text.empty() || text[0] != ';') return false;
  text.remove_prefix(1);
  return true;
}

// `params` holds the parameter text (digits and semicolons) before the final character.
void RunSequence(std::string_view params, std::uint8_t final_char) {
  platform::Screen& console = Console();
  switch (final_char) {
    case 'H':
    case 'F': {
      // The text gives the row first, GotoXY takes the column first. "5" goes to column 1 of row
      // 5, "5;10" to column 10 of row 5, and "5;" moves nothing.
      int row = TakeNumber(params);
      if (!TakeSemicolon(params)) {
        console.GotoXY(1, row);
      } else if (!params.empty() && IsDigit(static_cast<std::uint8_t>(params[0]))) {
        int column = TakeNumber(params);
        console.GotoXY(column, row);
      }
      break;
    }
    case 'A':
      // The 16-bit count is promoted to int before the minus, so 2 becomes -2. An explicit 0 moves
      // nothing; the single step of a bare letter is AfterBracket's.
      MoveBy(0, -TakeNumber(params));
      break;
    case 'B':
      MoveBy(0, TakeNumber(params));
      break;
    case 'C':
      MoveBy(TakeNumber(params), 0);
      break;
    case 'D':
      MoveBy(-TakeNumber(params), 0);
      break;
    case 'J':
      if (TakeNumber(params) == 2) console.ClearWindow();
      break;
    case 'm': {
      std::uint8_t attribute = console.attribute();
      // Runs at least once and reads an empty parameter as 0, so "1;" sets bright and then resets
      // to 07h.
      do {
        attribute = ApplyRendition(attribute, TakeNumber(params));
      } while (TakeSemicolon(params));
      console.set_attribute(attribute);
      break;
    }
    default:
      break;
  }
}

void InParameters(std::uint8_t ch) {
  if (IsDigit(ch) || ch == ';') {
    if (state.pending.full()) {
      // The character that did not fit is lost too, and the next one is read as plain text.
      state.pending.Clear();  // a run of parameters too long to hold: the sequence is dropped
    } else {
      state.pending.Append(static_cast<char>(ch));
    }
    return;
  }
  // Read in place: the sequence's text stays in `pending` until it has been run.
  RunSequence(state.pending.view().substr(2), ch);
  state.pending.Clear();
}

}  // namespace

void AnsiInterpretText(std::string_view text) {
  platform::Screen& console = Console();
  std::size_t i = 0;
  while (i < text.size()) {
    // Outside a sequence, the bytes the screen shows as they are go to it a stretch at a time.
    std::size_t end = i;
    if (state.pending.empty()) {
      while (end < text.size() && ShownAsItIs(static_cast<std::uint8_t>(text[end]))) ++end;
    }
    if (end > i) {
      console.WriteText(text.substr(i, end - i));
      i = end;
    } else {
      AnsiInterpretChar(static_cast<std::uint8_t>(text[i++]));
    }
  }
}

void AnsiInterpretChar(std::uint8_t ch) {
  switch (state.pending.size()) {
    case 0:
      WritePlain(ch);
      break;
    case 1:
      AfterEscape(ch);
      break;
    case 2:
      AfterBracket(ch);
      break;
    default:
      InParameters(ch);
  }
}

bool AnsiSetAttribute(std::uint8_t attribute) {
  if (!state.pending.empty()) return false;
  Console().set_attribute(attribute);
  return true;
}

bool AnsiGotoXY(int x, int y) {
  // A number is read as 16 bits; a negative one is no number at all.
  constexpr int kLargest = 0xFFFF;
  // Zero passes, as a sequence can spell it; whether the window takes the position is left to the
  // screen. 70000 would be read from the text as 4464, so it is refused.
  if (!state.pending.empty() || x < 0 || y < 0 || x > kLargest || y > kLargest) return false;
  Console().GotoXY(x, y);
  return true;
}

std::uint16_t AnsiTakeNumber(String& text) {
  std::string_view rest = text.view();
  const std::uint16_t n = TakeNumber(rest);
  text.Assign(rest);
  return n;
}

int DoorForeground() { return Console().attribute() & 0x0F; }
int DoorBackground() { return Console().attribute() >> 4; }

// The corners are used as given: they must lie on the screen with x1 <= x2, and `buffer` must hold
// two bytes for each cell, 158 for columns 1-79 of one row.
void ScreenSave(int x1, int y1, int x2, int y2, std::uint8_t* buffer) {
  const std::uint8_t* video = Console().video_memory();
  std::size_t width = static_cast<std::size_t>(x2 - x1 + 1) * 2;
  for (int y = y1; y <= y2; ++y) {
    // Rows are 80 cells of two bytes and positions count from 1, so column 1 of row 3 starts at
    // byte 320.
    std::memcpy(buffer, video + (y - 1) * 160 + (x1 - 1) * 2, width);
    buffer += width;
  }
}

void ScreenRestore(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
  std::uint8_t* video = Console().video_memory();
  std::size_t width = static_cast<std::size_t>(x2 - x1 + 1) * 2;
  for (int y = y1; y <= y2; ++y) {
    std::memcpy(video + (y - 1) * 160 + (x1 - 1) * 2, buffer, width);
    buffer += width;
  }
  // The rows were copied past the screen's own write methods, so it is told once, after the last
  // of them.
  Console().Touch();
}

AnsiState& LocalAnsiState() { return state; }
