/*
 * Checks the text screen by writing to it and reading cells, cursor, bells and generation back.
 * Most tests use a fresh screen of their own; the fixture adds the door's split into an output
 * window and a status line, to show that scrolling and clearing stay inside the window. Cells are
 * read by absolute position, so a test can look outside the window that it writes in. One test
 * runs the same texts through the fast text path and through single characters and compares the
 * whole state.
 */
#include "platform/local/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The characters of row y, columns x1-x2 (absolute).
std::string Row(const Screen& screen, int y, int x1 = 1, int x2 = Screen::kColumns) {
  std::string text;
  for (int x = x1; x <= x2; ++x) text += static_cast<char>(screen.CharAt(x, y));
  return text;
}

// The door's layout: output in rows 1-23, the status line in rows 24-25.
class DoorWindowTest : public ::testing::Test {
 protected:
  // The status line is written through a window of its own first; the last SetWindow then leaves
  // the cursor at the top left of the output window, with the attribute back at 07h.
  void SetUp() override {
    screen.SetWindow(1, 24, 80, 25);
    screen.set_attribute(0x70);
    screen.ClearWindow();
    screen.WriteText("status line");
    screen.set_attribute(0x07);
    screen.SetWindow(1, 1, 80, 23);
  }
  Screen screen;
};

TEST(ScreenTest, StartsBlankInLightGreyOnBlack) {
  Screen screen;
  for (int y = 1; y <= Screen::kRows; ++y) {
    for (int x = 1; x <= Screen::kColumns; ++x) {
      ASSERT_EQ(screen.CharAt(x, y), ' ');
      ASSERT_EQ(screen.AttributeAt(x, y), 0x07);
    }
  }
  EXPECT_EQ(screen.CursorX(), 1);
  EXPECT_EQ(screen.CursorY(), 1);
}

TEST(ScreenTest, VideoMemoryIsCharacterThenAttributeRowAfterRow) {
  Screen screen;
  screen.GotoXY(3, 2);
  screen.set_attribute(0x1E);
  screen.WriteChar('Q');
  // Worked out apart from the screen's own offset code: row 2, column 3 gives 160 + 4 = 164.
  const int offset = (2 - 1) * 160 + (3 - 1) * 2;
  EXPECT_EQ(screen.video_memory()[offset], 'Q');
  EXPECT_EQ(screen.video_memory()[offset + 1], 0x1E);
}

TEST(ScreenTest, WrapsAfterColumn80) {
  Screen screen;
  screen.GotoXY(79, 1);
  // "a" and "b" fill columns 79 and 80, the wrap follows at once, and "c" lands in column 1 of row
  // 2 with the cursor after it.
  screen.WriteText("abc");
  EXPECT_EQ(Row(screen, 1, 79, 80), "ab");
  EXPECT_EQ(Row(screen, 2, 1, 2), "c ");
  EXPECT_EQ(screen.CursorX(), 2);
  EXPECT_EQ(screen.CursorY(), 2);
}

TEST(ScreenTest, ControlCharacters) {
  struct Case {
    const char* name;
    int start_x;
    const char* text;
    // Where the cursor stands after the text.
    int x, y;
    const char* row1;  // columns 1-6 of row 1
  };
  const Case cases[] = {
      {"CR to column 1", 4, "ab\rX", 2, 1, "X  ab "},
      {"LF keeps the column", 1, "ab\ncd", 5, 2, "ab    "},
      {"BS moves left without erasing", 1, "abc\b\bX", 3, 1, "aXc   "},
      {"BS stops at column 1", 1, "\b\bX", 2, 1, "X     "},
      {"BEL is not shown", 1, "a\ab", 3, 1, "ab    "},
      {"other control bytes are glyphs", 1, "\x01\x1b", 3, 1, "\x01\x1b    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case, so nothing written by the one before shows in row 1.
    Screen screen;
    screen.GotoXY(c.start_x, 1);
    screen.WriteText(c.text);
    EXPECT_EQ(screen.CursorX(), c.x);
    EXPECT_EQ(screen.CursorY(), c.y);
    EXPECT_EQ(Row(screen, 1, 1, 6), c.row1);
  }
}

TEST(ScreenTest, BellsAreCountedAndTaken) {
  Screen screen;
  screen.WriteText("\a\ax\a");
  // Taking the bells empties the pending count but not the total, which still reads 3 below.
  EXPECT_EQ(screen.TakeBells(), 3);
  EXPECT_EQ(screen.TakeBells(), 0);
  EXPECT_EQ(screen.bell_count(), 3u);
}

TEST_F(DoorWindowTest, ScrollMovesOnlyTheWindow) {
  screen.GotoXY(1, 1);
  screen.WriteText("top");
  screen.GotoXY(1, 23);
  // Set before the line feed, because the row that scrolling brings in takes the attribute current
  // at that moment.
  screen.set_attribute(0x1F);
  screen.WriteText("bottom\r\n");
  EXPECT_EQ(Row(screen, 1, 1, 3), "   ");      // "top" scrolled away
  EXPECT_EQ(Row(screen, 22, 1, 6), "bottom");  // moved up one row
  EXPECT_EQ(Row(screen, 23, 1, 6), "      ");  // new row blank...
  EXPECT_EQ(screen.AttributeAt(1, 23), 0x1F);  // ...in the current attribute
  EXPECT_EQ(Row(screen, 24, 1, 11), "status line");
  EXPECT_EQ(screen.AttributeAt(1, 24), 0x70);
  EXPECT_EQ(screen.CursorY(), 23);
}

TEST_F(DoorWindowTest, WritingTheLastCellScrolls) {
  screen.GotoXY(80, 23);
  // The glyph is stored in row 23, but filling the last column wraps and so scrolls, which is why
  // it is found in row 22.
  screen.WriteChar('z');
  EXPECT_EQ(screen.CharAt(80, 22), 'z');
  EXPECT_EQ(screen.CursorX(), 1);
  EXPECT_EQ(screen.CursorY(), 23);
  EXPECT_EQ(Row(screen, 24, 1, 6), "status");
}

TEST_F(DoorWindowTest, GotoOutsideTheWindowIsIgnored) {
  screen.GotoXY(10, 5);
  // The first position exists on the screen, but lies below the 23 rows of the window; the others
  // break the left, right and top limits.
  const std::pair<int, int> outside[] = {{1, 24}, {0, 1}, {81, 1}, {1, 0}, {-3, 2}};
  for (auto [x, y] : outside) {
    screen.GotoXY(x, y);
    EXPECT_EQ(screen.CursorX(), 10) << x << "," << y;
    EXPECT_EQ(screen.CursorY(), 5) << x << "," << y;
  }
}

TEST(ScreenTest, CursorIsRelativeToTheWindow) {
  Screen screen;
  // A window 20 columns wide and 5 rows high: position (2, 3) in it is absolute column 11 + 2 - 1
  // = 12 and row 6 + 3 - 1 = 8.
  screen.SetWindow(11, 6, 30, 10);
  EXPECT_EQ(screen.AbsoluteCursorX(), 11);
  EXPECT_EQ(screen.AbsoluteCursorY(), 6);
  screen.GotoXY(2, 3);
  EXPECT_EQ(screen.AbsoluteCursorX(), 12);
  EXPECT_EQ(screen.AbsoluteCursorY(), 8);
  EXPECT_EQ(screen.CursorX(), 2);
  EXPECT_EQ(screen.CursorY(), 3);
  screen.GotoXY(21, 1);  // one past the right edge
  EXPECT_EQ(screen.CursorX(), 2);
  // A carriage return goes to the window's first column, 11, not to the screen's.
  screen.WriteText("\r");
  EXPECT_EQ(screen.AbsoluteCursorX(), 11);
}

TEST(ScreenTest, NarrowWindowWrapsAndScrollsInsideItself) {
  Screen screen;
  screen.GotoXY(1, 3);
  screen.WriteText("outside");
  screen.SetWindow(1, 1, 4, 2);
  // "abcd" fills row 1 and "efgh" row 2; the "h" scrolls "efgh" up to row 1, and "ij" goes into
  // the blanked row 2.
  screen.WriteText("abcdefghij");
  EXPECT_EQ(Row(screen, 1, 1, 5), "efgh ");
  EXPECT_EQ(Row(screen, 2, 1, 5), "ij   ");
  EXPECT_EQ(Row(screen, 3, 1, 7), "outside");
}

TEST(ScreenTest, InvalidWindowIsIgnored) {
  Screen screen;
  screen.SetWindow(1, 1, 80, 23);
  // Each rectangle breaks one rule: left below 1, right past 80, bottom past 25, left beyond
  // right, top beyond bottom.
  const int bad[][4] = {
      {0, 1, 80, 23}, {1, 1, 81, 23}, {1, 1, 80, 26}, {10, 1, 9, 23}, {1, 5, 80, 4}};
  for (const auto& w : bad) {
    screen.SetWindow(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(screen.WindowLeft(), 1);
    EXPECT_EQ(screen.WindowTop(), 1);
    EXPECT_EQ(screen.WindowRight(), 80);
    EXPECT_EQ(screen.WindowBottom(), 23);
  }
}

TEST_F(DoorWindowTest, ClearWindowLeavesTheStatusLine) {
  screen.WriteText("hello");
  screen.set_attribute(0x17);
  screen.ClearWindow();
  EXPECT_EQ(Row(screen, 1, 1, 5), "     ");
  // A cell in the middle of the window's last row shows that the fill reaches the bottom with the
  // new attribute.
  EXPECT_EQ(screen.AttributeAt(40, 23), 0x17);
  EXPECT_EQ(Row(screen, 24, 1, 11), "status line");
  EXPECT_EQ(screen.AbsoluteCursorX(), 1);
  EXPECT_EQ(screen.AbsoluteCursorY(), 1);
}

TEST(ScreenTest, ClearToEndOfLineFromTheCursorToTheWindowEdge) {
  Screen screen;
  screen.WriteText("abcdefgh");
  screen.GotoXY(1, 2);
  screen.WriteText("second");
  // The window is narrowed only after the text is written, so "gh" stands outside it; clearing
  // from column 3 then blanks columns 3 to 6.
  screen.SetWindow(1, 1, 6, 5);
  screen.GotoXY(3, 1);
  screen.set_attribute(0x4F);
  screen.ClearToEndOfLine();
  EXPECT_EQ(Row(screen, 1, 1, 8), "ab    gh");  // columns 7-8 lie outside the window
  EXPECT_EQ(screen.AttributeAt(3, 1), 0x4F);
  EXPECT_EQ(screen.AttributeAt(7, 1), 0x07);
  EXPECT_EQ(Row(screen, 2, 1, 6), "second");
  EXPECT_EQ(screen.CursorX(), 3);
}

TEST(ScreenTest, EveryChangeAdvancesTheGeneration) {
  struct Case {
    const char* name;
    void (*change)(Screen&);
  };
  // set_attribute has no case here: it affects later writes only and leaves the generation alone.
  const Case cases[] = {
      {"glyph", [](Screen& s) { s.WriteChar('a'); }},
      {"carriage return", [](Screen& s) { s.WriteChar('\r'); }},
      {"bell", [](Screen& s) { s.WriteChar('\a'); }},
      {"goto", [](Screen& s) { s.GotoXY(5, 5); }},
      {"window", [](Screen& s) { s.SetWindow(1, 1, 80, 23); }},
      {"clear window", [](Screen& s) { s.ClearWindow(); }},
      {"clear to end of line", [](Screen& s) { s.ClearToEndOfLine(); }},
      {"cursor shape", [](Screen& s) { s.set_cursor_shape(0x2000); }},
      {"touch", [](Screen& s) { s.Touch(); }},
  };
  for (const Case& c : cases) {
    // Each change runs on a screen just built, with the cursor at (1, 1) and the full window,
    // where none of these calls is ignored.
    Screen screen;
    const std::uint32_t before = screen.generation();
    c.change(screen);
    EXPECT_NE(screen.generation(), before) << c.name;
  }
}

// The state a screen's writes leave: every cell, the cursor, the bells and the generation.
std::string StateOf(Screen& screen) {
  // Taking the bells resets their pending count, so the state of a screen can be read this way
  // only once for the same result.
  std::string state(reinterpret_cast<const char*>(screen.video_memory()), Screen::kBytes);
  state += " " + std::to_string(screen.AbsoluteCursorX()) + "," +
           std::to_string(screen.AbsoluteCursorY()) + " " + std::to_string(screen.TakeBells()) +
           " " + std::to_string(screen.generation());
  return state;
}

// A text's stretches of glyphs are stored in one loop: the screen ends up as WriteChar leaves it,
// at the window's edges too.
TEST(ScreenTest, WriteTextLeavesTheScreenAsWriteCharDoes) {
  struct Window {
    int x1, y1, x2, y2;
  };
  // The full screen, the door's output window, a window 5 columns by 3 rows, and one a single
  // column wide, where every glyph wraps.
  const Window windows[] = {{1, 1, 80, 25}, {1, 1, 80, 23}, {10, 5, 14, 7}, {80, 1, 80, 2}};
  std::string long_line(200, 'w');
  // Steps of 37 through 224 values, which share no factor, give 200 different bytes from 20h up,
  // so none is a control code that the screen acts on.
  for (int i = 0; i < 200; ++i) long_line[i] = static_cast<char>(0x20 + (i * 37) % 0xE0);
  const std::string texts[] = {
      "plain",
      "to the edge and past it, to the edge and past it, to the edge and past it, and on",
      "cr\rlf\nbs\b\bbell\a\x01\x1b\x7f\xdb\xfe",
      "\r\n\r\n\r\n\r\nscrolls\r\n\r\n",
      long_line + "\n" + long_line,
  };
  for (const Window& w : windows) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::to_string(w.x1) + "," + std::to_string(w.y1) + " " + text.substr(0, 20));
      Screen by_text, by_char;
      for (Screen* screen : {&by_text, &by_char}) {
        screen->SetWindow(w.x1, w.y1, w.x2, w.y2);
        screen->set_attribute(0x1E);
        // Starting in the last column makes a first glyph wrap at once; in the window of two rows
        // it also scrolls, as row 2 is the last.
        screen->GotoXY(w.x2 - w.x1 + 1, 2);  // the window's last column
      }
      by_text.WriteText(text);
      // The cast keeps bytes from 80h up in the range 0 to 255 where char is signed.
      for (char ch : text) by_char.WriteChar(static_cast<std::uint8_t>(ch));
      EXPECT_EQ(StateOf(by_text), StateOf(by_char));
    }
  }
}

TEST(ScreenTest, CursorShapeHidesWithBit13) {
  Screen screen;
  EXPECT_TRUE(screen.cursor_visible());
  // Only bit 13 is set here; the shape 0607h used below has it clear and so shows the cursor
  // again.
  screen.set_cursor_shape(0x2000);
  EXPECT_FALSE(screen.cursor_visible());
  screen.set_cursor_shape(0x0607);
  EXPECT_TRUE(screen.cursor_visible());
}

}  // namespace
}  // namespace platform
