#include "door/sysop/door_chat.h"

#include <string_view>

#include "door/console/ansi_interpreter.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/status_line.h"
#include "door/console/terminal_detect.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/session/door_time.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"
#include "platform/text/fixed_string.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

bool ChatActive = false;

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kSpace = ' ';
constexpr char kBarChar = '\xCD';  // the double horizontal line of code page 437
constexpr int kColumns = platform::Screen::kColumns;
constexpr int kStatusSeconds = 60;
// Nothing to do: the processor is given back until input may have come (a key wakes the wait
// at once), in the split screen at most this long.
constexpr int kSplitScreenWaitMs = 60'000;

std::uint8_t chat_screen[platform::Screen::kBytes];
std::uint8_t line_buffer[4 * kColumns * 2];

// One half of the split screen: its rows, where typing goes on after a scroll, its colour and
// its cursor.
struct ChatSide {
  int first_row;
  int scroll_row;    // reaching it scrolls the half
  int continue_row;  // typing goes on here after the scroll
  int keep_row;      // the first of the four rows kept by the scroll
  int color;
  int row;
  int column;
};

bool Remote() { return Door().BaudRate != 0; }

void WriteByte(std::uint8_t ch) {
  const char text = static_cast<char>(ch);
  DoorWrite(std::string_view(&text, 1));
}

void Rubout() { DoorWrite("\b \b"); }

void WaitForSomething(int ms) { platform::WaitForEvent(ms); }

// Line mode: milliseconds until the status line's next redraw, kStatusSeconds after `reference`.
int MsUntilStatusRedraw(std::int32_t reference) {
  const platform::TimeOfDay now = platform::GetClock().Now();
  const std::int32_t now_seconds = now.hour * 3600 + now.minute * 60 + now.second;
  std::int32_t seconds = kStatusSeconds + 1 - SecondsBetween(reference, now_seconds);
  if (seconds < 1) seconds = 1;
  return static_cast<int>(seconds * 1000 - now.hundredths * 10);
}

// The characters of columns 1-`last` of window row `row` of the local screen, read back from
// video memory.
String ScreenLine(int row, int last) {
  const int y = platform::LocalScreen().WindowTop() + row - 1;
  ScreenSave(1, y, last, y, line_buffer);
  String line;
  for (int x = 0; x < last; ++x) line.Append(static_cast<char>(line_buffer[x * 2]));
  return line;
}

// The four last rows of the half move to its top, everything else is cleared on both sides.
void ChatScrollHalf(ChatSide& side) {
  ScreenSave(1, side.keep_row, kColumns, side.keep_row + 3, line_buffer);
  DoorGotoXY(1, side.first_row);
  for (int i = 0; i < 10; ++i) DoorWriteLn("\x1b[K");
  DoorGotoXY(1, side.first_row);
  DoorSetColor(side.color, 0);
  // 80 characters a row: the wrap at column 80 moves to the next one.
  for (int cell = 0; cell < 4 * kColumns; ++cell) WriteByte(line_buffer[cell * 2]);
}

// At the right margin: the partial word at the end of `line` (columns 1-79) moves to the next
// row. Blanks it here and gives the text to write there, the new key after it.
void ChatCarryWord(const String& line, String& carried, std::uint8_t key) {
  carried.Clear();
  if (key == kSpace) return;
  std::size_t space = line.size();
  for (std::size_t i = line.size(); i-- > 0;) {
    if (line[i] == ' ') {
      space = i;
      break;
    }
  }
  if (space == line.size()) {
    DoorWriteLn("");
    carried.Append(static_cast<char>(key));
    return;
  }
  const int p = static_cast<int>(space) + 1;  // column of the space
  for (int i = 0; i < kColumns - p; ++i) Rubout();
  carried.Append(std::string_view(line.data() + p, line.size() - static_cast<std::size_t>(p)));
  carried.Append(static_cast<char>(key));
}

void NextRow(ChatSide& side) {
  side.row += 1;
  side.column = 1;
  if (side.row == side.scroll_row) {
    ChatScrollHalf(side);
    side.row = side.continue_row;
  }
}

void TypeOnSide(ChatSide& side, std::uint8_t key) {
  if (key == kEnter || (key == kSpace && side.column == kColumns - 1)) {
    NextRow(side);
    DoorGotoXY(side.column, side.row);
  } else if (key == kBackspace) {
    if (side.column != 1) {
      Rubout();
      side.column -= 1;
    }
  } else if (side.column != kColumns) {
    WriteByte(key);
    side.column += 1;
  } else {
    const String line = ScreenLine(side.row, kColumns - 1);
    String carried;
    ChatCarryWord(line, carried, key);
    NextRow(side);
    DoorGotoXY(side.column, side.row);
    DoorWrite(carried);
    side.column = static_cast<int>(carried.size()) + 1;
  }
}

void MakeActive(ChatSide*& active, ChatSide& side) {
  if (active == &side) return;
  active = &side;
  DoorSetColor(side.color, 0);
  DoorGotoXY(side.column, side.row);
}

void DrawSplitScreen() {
  WriteByte(kFormFeed);
  // Terminals of the VT kind (xterm, PuTTY, tmux) take a form feed as a line feed and would
  // draw the chat over the game's screen: they are cleared as DoorClearScreen clears them.
  if (Door().AnsiEnabled) DoorWrite(kAnsiClearScreen);
  DoorGotoXY(1, 11);
  DoorSetColor(14, 0);
  DoorWriteRepeated(kBarChar, kColumns);
  DoorGotoXY(33, 11);
  DoorWrite("[");
  DoorSetColor(10, 0);
  DoorWrite(" Chat Mode ");
  DoorSetColor(14, 0);
  DoorWrite("]");
  DoorGotoXY(1, 1);
  DoorSetColor(15, 0);
}

void RunSplitScreen() {
  DrawSplitScreen();
  ChatSide sysop{1, 11, 5, 7, 15, 1, 1};
  ChatSide caller{12, 22, 16, 18, 11, 12, 1};
  ChatSide* active = &sysop;
  for (;;) {
    // A caller who hangs up frees the node at once, as at a prompt, instead of when the sysop
    // ends the chat.
    DoorCheckCarrier();
    if (platform::GetKeyboard().KeyPressed()) {
      // Through DoorReadKey, so the sysop's function keys act as at any prompt.
      const std::uint8_t key = DoorReadKey();
      if (key == 0 || key == kFormFeed) continue;
      MakeActive(active, sysop);
      if (key == kEscape) return;
      TypeOnSide(sysop, key);
    } else if (Remote() && ComCharReady()) {
      const std::uint8_t key = DoorReadKey();
      if (key == kFormFeed) continue;
      MakeActive(active, caller);
      TypeOnSide(caller, key);
    } else {
      WaitForSomething(kSplitScreenWaitMs);
    }
  }
}

// Line mode at the right margin: the partial word moves to a new line.
void ChatWrapEcho(std::uint8_t key) {
  platform::Screen& screen = platform::LocalScreen();
  if (screen.CursorX() != kColumns) {
    WriteByte(key);
    return;
  }
  const String line = ScreenLine(screen.CursorY(), kColumns - 1);
  int p = 0;  // the column of the last space in columns 2-79
  for (int x = kColumns - 1; x >= 2; --x) {
    if (line[static_cast<std::size_t>(x - 1)] == ' ') {
      p = x;
      break;
    }
  }
  if (p == 0) {
    WriteByte(key);
    return;
  }
  for (int i = 0; i < kColumns - 1 - p; ++i) Rubout();
  DoorWriteLn(" ");
  DoorWrite(std::string_view(line.data() + p, line.size() - static_cast<std::size_t>(p)));
  WriteByte(key);
}

// One key in line mode; true when it ends the chat.
bool LineModeKey(std::uint8_t key, bool escape_ends) {
  if (key == 0) return false;
  if (key == kEnter) {
    DoorWriteLn("");
    DoorWriteLn("");
  } else if (key == kEscape && escape_ends) {
    return true;
  } else if (key == kSpace || key == kBackspace) {
    WriteByte(key);
  } else {
    ChatWrapEcho(key);
  }
  return false;
}

void RunLineMode() {
  DoorWriteLn("");
  DoorWriteLn("Chat mode entered..........");
  DoorWriteLn("");
  std::int32_t reference = SecondsOfDayNow();
  for (;;) {
    if (Remote() && !ComCarrier()) platform::ProgramExit(0, platform::Ending::kLostCarrier);
    if (SecondsBetween(reference, SecondsOfDayNow()) > kStatusSeconds) {
      DoorStatusLine(false);
      reference = SecondsOfDayNow();
    }
    if (platform::GetKeyboard().KeyPressed()) {
      if (LineModeKey(DoorLocalKey(), true)) break;
    } else if (Remote() && ComCharReady()) {
      LineModeKey(static_cast<std::uint8_t>(ComReadChar() & 0xFF), false);
    } else {
      WaitForSomething(MsUntilStatusRedraw(reference));
    }
  }
  ChatActive = false;
  DoorWriteLn("");
  DoorWriteLn("Chat mode ended..........");
  platform::Pause(1000);
}

}  // namespace

void DoorChat() {
  ChatActive = true;
  platform::Screen& screen = platform::LocalScreen();
  const int column = screen.CursorX();
  const int row = screen.CursorY();
  const int foreground = DoorForeground();
  const int background = DoorBackground();
  ScreenSave(1, 1, kColumns, platform::Screen::kRows, chat_screen);

  if (Door().AnsiEnabled) {
    RunSplitScreen();
  } else if (DoorDetectAnsi()) {
    // The terminal understands ANSI although the game does not use it: the split screen needs
    // positions and colours, so they are sent for the chat's length.
    Door().AnsiEnabled = true;
    RunSplitScreen();
    Door().AnsiEnabled = false;
  } else {
    RunLineMode();
  }
  ChatActive = false;
  DoorRepaintScreen(chat_screen, column, row, foreground, background);
}

void DoorRepaintScreen(const std::uint8_t* buffer, int column, int row, int foreground, int background) {
  DoorSetColor(foreground, background);
  DoorClearScreen();
  // Every cell's colour counts, the first one's too, whatever colour the clear left.
  int last_attribute = -1;
  const int cells = 22 * kColumns + kColumns - 2;
  for (int cell = 0; cell < cells; ++cell) {
    const std::uint8_t attribute = buffer[cell * 2 + 1];
    if (Door().AnsiEnabled && attribute != last_attribute) {
      last_attribute = attribute;
      DoorWrite(AnsiColorSequence(attribute));
    }
    WriteByte(buffer[cell * 2]);
  }
  DoorSetColor(foreground, background);
  DoorWrite(" \b");
  DoorGotoXY(column, row);
}
