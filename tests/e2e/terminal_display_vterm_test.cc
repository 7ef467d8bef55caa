// The terminal mirror checked by an independent terminal emulator: the bytes TerminalDisplay
// writes are fed to libvterm, and every cell it then shows must be the screen's cell (glyph,
// colours, blink), with the cursor where the screen has it, after a first picture and after
// each of many incremental refreshes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <random>
#include <string>

#include "platform/local/screen.h"
#include "platform/local/terminal_display.h"
#include "platform/text/cp437.h"

namespace {

using platform::Screen;

// Swaps the red and blue bits, since the PC has blue in bit 0 and red in bit 2 and ANSI the
// reverse: PC 3 (cyan, 011) becomes ANSI 6 (110), while 0, 2, 5 and 7 stay as they are.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Joins the display to the emulator by a pipe: TerminalDisplay writes to one end, Pump reads the
// other into libvterm, and ExpectSameAsScreen compares the result with screen_.
class VtermMirror : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    // Lets Pump's read fail when the pipe is empty instead of waiting for more. Nothing reads
    // during a refresh, so the output of one refresh has to fit in the pipe.
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    display_ = new platform::TerminalDisplay(fds_[1]);
    vt_ = vterm_new(Screen::kRows, Screen::kColumns);
    vterm_set_utf8(vt_, 1);
    vscreen_ = vterm_obtain_screen(vt_);
    // libvterm takes plain function pointers, so the lambdas capture nothing and reach the fixture
    // through the user pointer.
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<VtermMirror*>(user)->cursor_visible_ = value->boolean;
      return 1;
    };
    callbacks_.bell = [](void* user) {
      ++static_cast<VtermMirror*>(user)->bells_;
      return 1;
    };
    // libvterm keeps the pointer to the callbacks rather than a copy, which is why they are a
    // member that lives as long as the emulator. They are set before the reset so that the
    // properties the reset sets are reported too.
    vterm_screen_set_callbacks(vscreen_, &callbacks_, this);
    vterm_screen_reset(vscreen_, 1);
  }
  void TearDown() override {
    vterm_free(vt_);
    delete display_;
    close(fds_[0]);
    close(fds_[1]);
  }

  // Refreshes and passes what was written on to the emulator.
  void Refresh() {
    display_->Refresh(screen_);
    Pump();
  }
  void Pump() {
    char chunk[8192];
    ssize_t n;
    // A sequence cut at the end of a chunk is no problem: the emulator keeps its parsing state
    // until the next write.
    while ((n = read(fds_[0], chunk, sizeof chunk)) > 0)
      vterm_input_write(vt_, chunk, static_cast<size_t>(n));
  }

  // Every cell and the cursor as the emulator shows them, compared with the screen.
  void ExpectSameAsScreen(const std::string& when) {
    // Stops after five bad cells, as one misplaced run would otherwise report hundreds.
    int mismatches = 0;
    for (int y = 1; y <= Screen::kRows && mismatches < 5; ++y) {
      for (int x = 1; x <= Screen::kColumns && mismatches < 5; ++x) {
        VTermScreenCell cell;
        // libvterm counts rows and columns from 0, the screen from 1.
        vterm_screen_get_cell(vscreen_, VTermPos{y - 1, x - 1}, &cell);
        const std::uint8_t attribute = screen_.AttributeAt(x, y);
        const char32_t glyph = platform::Cp437ToUnicode(screen_.CharAt(x, y));
        // Bits 0-2 are the foreground, 3 its brightness, 4-6 the background and 7 blink. Attribute
        // 0x9E is thus foreground 6 to 3, plus 8 = 11, on background 1 to 4, blinking.
        const int fg = kAnsiOfPc[attribute & 7] + ((attribute & 8) ? 8 : 0);
        const int bg = kAnsiOfPc[(attribute >> 4) & 7];
        // Colours must arrive as palette indexes, a bright one as 8-15 and not as bold. An erased
        // cell reads as 0 in libvterm, not as a space, so a blank matches only if it was drawn as
        // a character.
        const bool same = cell.chars[0] == glyph && VTERM_COLOR_IS_INDEXED(&cell.fg) &&
                          VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.fg.indexed.idx == fg &&
                          cell.bg.indexed.idx == bg &&
                          cell.attrs.blink == ((attribute & 0x80) != 0) && !cell.attrs.bold;
        if (!same) {
          ++mismatches;
          ADD_FAILURE() << when << ": cell (" << x << ", " << y << ") shows U+" << std::hex
                        << cell.chars[0] << " fg " << int{cell.fg.indexed.idx} << " bg "
                        << int{cell.bg.indexed.idx} << " blink " << cell.attrs.blink
                        << "; the screen has U+" << static_cast<unsigned long>(glyph)
                        << " attribute " << int{attribute};
        }
      }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    EXPECT_EQ(cursor.col + 1, screen_.AbsoluteCursorX()) << when;
    EXPECT_EQ(cursor.row + 1, screen_.AbsoluteCursorY()) << when;
    EXPECT_EQ(cursor_visible_, screen_.cursor_visible()) << when;
  }

  int fds_[2] = {-1, -1};
  Screen screen_;
  platform::TerminalDisplay* display_ = nullptr;
  VTerm* vt_ = nullptr;
  VTermScreen* vscreen_ = nullptr;
  VTermScreenCallbacks callbacks_ = {};
  bool cursor_visible_ = true;
  int bells_ = 0;
};

TEST_F(VtermMirror, EveryGlyphAndAttributeDrawnInFull) {
  std::uint8_t* cells = screen_.video_memory();
  for (int i = 0; i < Screen::kColumns * Screen::kRows; ++i) {
    // The 2000 cells run through all 256 characters at least seven times. The i / 256 term shifts
    // the attributes on each pass, so a character comes back in other colours: character 0 has
    // attribute 0 at cell 0 and 1 at cell 256.
    cells[i * 2] = static_cast<std::uint8_t>(i);
    cells[i * 2 + 1] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  screen_.Touch();
  // The bottom right cell, where a terminal that has just drawn a character holds a pending wrap.
  screen_.GotoXY(80, 25);
  Refresh();
  ExpectSameAsScreen("first picture");
}

TEST_F(VtermMirror, IncrementalRefreshesKeepTheTerminalEqualToTheScreen) {
  // The fixed seed makes a failing step repeatable in the same build. An added or moved pick
  // changes every choice after it.
  std::mt19937 random(20261222);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  screen_.SetWindow(1, 24, 80, 25);
  screen_.set_attribute(0x70);
  screen_.ClearWindow();
  screen_.WriteText(" Player Name                Quizlord  2.00");
  // Leaves rows 24 and 25 outside the window, so the scrolling and clearing below must not disturb
  // the bar there.
  screen_.SetWindow(1, 1, 80, 23);
  screen_.set_attribute(0x07);
  Refresh();
  ExpectSameAsScreen("start");
  for (int step = 0; step < 300; ++step) {
    switch (pick(0, 9)) {
      case 0:
        screen_.GotoXY(pick(1, 80), pick(1, 23));
        break;
      case 1:
        screen_.set_attribute(static_cast<std::uint8_t>(pick(0, 255)));
        break;
      case 2:
        screen_.WriteText("\r\n");  // scrolls at the bottom
        break;
      case 3:
        screen_.ClearToEndOfLine();
        break;
      case 4:
        if (pick(0, 5) == 0) screen_.ClearWindow();
        break;
      case 5:
        screen_.set_cursor_shape(pick(0, 1) ? 0x2000 : 0x0607);
        break;
      case 6: {  // direct writes of scattered cells in one row, as a screen restore does
        const int row = pick(0, 24);
        const int first = pick(0, 79);
        for (int n = pick(1, 6); n > 0; --n) {
          // Counts rows from 0, so the bar's two rows are reached as well. The column wraps within
          // the row: 75 + 10 lands on column 5.
          std::uint8_t* cell = screen_.video_memory() + (row * 80 + (first + pick(0, 12)) % 80) * 2;
          cell[0] = static_cast<std::uint8_t>(pick(0, 255));
          cell[1] = static_cast<std::uint8_t>(pick(0, 255));
        }
        screen_.Touch();
        break;
      }
      default:
        // Three picks in ten come here. Up to 90 characters is more than a row holds, so the text
        // also wraps.
        for (int n = pick(1, 90); n > 0; --n)
          screen_.WriteChar(static_cast<std::uint8_t>(pick(0, 255)));
        break;
    }
    // Refreshes after about one step in three, so that one refresh often has to carry the changes
    // of several steps.
    if (pick(0, 2) == 0) {
      Refresh();
      ExpectSameAsScreen("step " + std::to_string(step));
      if (HasFailure()) return;
    }
  }
  Refresh();
  ExpectSameAsScreen("end");
  EXPECT_GT(bells_, 0);  // BEL bytes among the random characters rang the emulator's bell
}

TEST_F(VtermMirror, RestoreLeavesTheCursorShownWhereTheScreenHasIt) {
  screen_.WriteText("Thanks for playing!");
  screen_.set_cursor_shape(0x2000);
  screen_.SetWindow(1, 24, 80, 25);
  screen_.ClearWindow();
  Refresh();
  // Pump alone follows, because another Refresh would draw the screen again and hide what Restore
  // left. The cursor must be visible although the screen's own shape hides it.
  display_->Restore();
  Pump();
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  EXPECT_EQ(cursor.row + 1, 24);
  EXPECT_EQ(cursor.col + 1, 1);
  EXPECT_TRUE(cursor_visible_);
  VTermScreenCell cell;
  vterm_screen_get_cell(vscreen_, VTermPos{0, 0}, &cell);
  EXPECT_EQ(cell.chars[0], U'T');  // the last picture stays
}

// A terminal smaller than the screen shows the screen's top left part, each cell where the screen
// has it: nothing drawn past its last row or column lands on that row or column instead.
TEST(VtermSmallTerminal, ShowsTheTopLeftPartCellForCell) {
  struct Size {
    int rows;
    int columns;
  };
  // The first size hides only row 25, the second five rows and ten columns.
  for (const Size size : {Size{24, 80}, Size{20, 70}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    winsize window{};
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_col = static_cast<unsigned short>(size.columns);
    int master = -1;
    int slave = -1;
    // The size is given to the pseudo-terminal itself, since the display receives nothing but the
    // descriptor.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &window), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    termios modes{};
    tcgetattr(slave, &modes);
    // Without raw mode the terminal driver would change the output on its way, turning a line feed
    // into carriage return and line feed.
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    VTerm* vt = vterm_new(size.rows, size.columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* vscreen = vterm_obtain_screen(vt);
    vterm_screen_reset(vscreen, 1);

    Screen screen;
    for (int y = 1; y <= Screen::kRows; ++y) {
      for (int x = 1; x <= Screen::kColumns; ++x) {
        std::uint8_t* cell = screen.video_memory() + ((y - 1) * Screen::kColumns + x - 1) * 2;
        // Neighbouring cells get different letters, so one drawn a place off shows: (1, 1) is I,
        // (2, 1) is P and (1, 2) is J.
        cell[0] = static_cast<std::uint8_t>('A' + (x * 7 + y) % 26);
        cell[1] = y >= 24 ? 0x70 : 0x07;
      }
    }
    screen.Touch();
    screen.SetWindow(1, 1, 80, 25);
    // Puts the cursor in a cell that neither size can show, for the cursor check below.
    screen.GotoXY(80, 25);
    platform::TerminalDisplay display(slave);
    const auto refresh_and_compare = [&](const char* when) {
      display.Refresh(screen);
      char chunk[8192];
      for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) {
        vterm_input_write(vt, chunk, static_cast<size_t>(n));
      }
      int mismatches = 0;
      for (int y = 1; y <= size.rows && mismatches < 5; ++y) {
        for (int x = 1; x <= size.columns && mismatches < 5; ++x) {
          VTermScreenCell cell;
          vterm_screen_get_cell(vscreen, VTermPos{y - 1, x - 1}, &cell);
          // Compares without Cp437ToUnicode, as the letters and # used here have the same code in
          // both sets.
          if (cell.chars[0] != screen.CharAt(x, y)) {
            ++mismatches;
            ADD_FAILURE() << when << ": cell (" << x << ", " << y << ") shows U+" << std::hex << cell.chars[0]
                          << "; the screen has " << screen.CharAt(x, y);
          }
        }
      }
      VTermPos cursor;
      vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
      EXPECT_EQ(cursor.row + 1, size.rows) << when << ": the cursor on the nearest shown cell";
      EXPECT_EQ(cursor.col + 1, size.columns) << when;
    };
    refresh_and_compare("first picture");
    // A change in every row, the hidden row and columns among them, drawn as changes.
    for (int y = 1; y <= Screen::kRows; ++y) {
      // Per row, one column that moves from 2 to 26, the last one shown, and column 80, which is
      // hidden on the narrower terminal.
      for (int x : {1 + y % 60, size.columns, 80}) screen.video_memory()[((y - 1) * Screen::kColumns + x - 1) * 2] = '#';
    }
    screen.Touch();
    refresh_and_compare("after changes");
    vterm_free(vt);
    close(master);
    close(slave);
  }
}

}  // namespace
