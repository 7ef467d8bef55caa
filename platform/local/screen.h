// The local 80 x 25 text screen: cells of a character byte (code page 437) and an attribute byte,
// laid out as PC video memory (4000 bytes, 160 a row), with a cursor, a text window and the
// current attribute. Positions given to and returned by the cursor calls are relative to the
// window, from (1, 1); SetWindow takes absolute screen positions.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kBytes = kColumns * kRows * 2;

  Screen();

  // Writes one character at the cursor in the current attribute and moves on. CR goes to the
  // window's first column, LF one row down, BS one column left (not past the window's left edge),
  // BEL rings the bell; every other byte is a glyph. Past the window's right edge the cursor
  // wraps to the next row; below its last row the window scrolls up one row, the new row blank
  // in the current attribute.
  void WriteChar(std::uint8_t ch);
  // WriteChar for each byte in turn.
  void WriteText(std::string_view text);

  int CursorX() const;  // window-relative column
  int CursorY() const;  // window-relative row
  // Window-relative; a position outside the window leaves the cursor where it is.
  void GotoXY(int x, int y);

  // Absolute columns x1-x2 and rows y1-y2; an invalid rectangle is ignored. The cursor goes to
  // the window's top left.
  void SetWindow(int x1, int y1, int x2, int y2);
  int WindowLeft() const;
  int WindowTop() const;
  int WindowRight() const;
  int WindowBottom() const;

  // Fills the window with blanks in the current attribute; cursor to its top left.
  void ClearWindow();
  // Blanks from the cursor to the window's right edge in the current attribute.
  void ClearToEndOfLine();

  std::uint8_t attribute() const { return attribute_; }
  void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }

  // BIOS cursor shape: start scan line in the high byte, end in the low; 2000h hides it.
  std::uint16_t cursor_shape() const { return cursor_shape_; }
  void set_cursor_shape(std::uint16_t shape);
  bool cursor_visible() const { return (cursor_shape_ & 0x2000) == 0; }

  // Direct access to video memory, as a program reads and writes segment B800h.
  std::uint8_t* video_memory() { return cells_; }
  const std::uint8_t* video_memory() const { return cells_; }
  // Call after writing video memory directly, so the mirror redraws.
  void Touch() { ++generation_; }

  // Absolute cursor position, from (1, 1).
  int AbsoluteCursorX() const { return cursor_x_; }
  int AbsoluteCursorY() const { return cursor_y_; }

  // Grows on every change; the mirror redraws when it differs from what it last drew.
  std::uint32_t generation() const { return generation_; }
  // Bells rung since the last call.
  int TakeBells();
  // Bells rung since start-up; the mirror rings the ones it has not rung yet.
  std::uint32_t bell_count() const { return bells_rung_; }

  std::uint8_t CharAt(int x, int y) const { return cells_[Offset(x, y)]; }       // absolute
  std::uint8_t AttributeAt(int x, int y) const { return cells_[Offset(x, y) + 1]; }  // absolute

 private:
  static int Offset(int x, int y) { return (y - 1) * kColumns * 2 + (x - 1) * 2; }
  // A byte WriteChar stores in a cell (every one but CR, LF, BS and BEL).
  static bool IsGlyph(std::uint8_t ch) {
    return ch != 0x0D && ch != 0x0A && ch != 0x08 && ch != 0x07;
  }
  void LineFeed();
  void ScrollUp();
  // Blanks row y from column from_x to the window's right edge in the current attribute.
  void BlankRow(int y, int from_x);

  std::uint8_t cells_[kBytes];
  int cursor_x_ = 1;  // absolute
  int cursor_y_ = 1;
  int window_left_ = 1;
  int window_top_ = 1;
  int window_right_ = kColumns;
  int window_bottom_ = kRows;
  std::uint8_t attribute_ = 0x07;
  std::uint16_t cursor_shape_ = 0x0607;
  std::uint32_t generation_ = 0;
  int bells_ = 0;
  std::uint32_t bells_rung_ = 0;
};

// The one local screen of the program.
Screen& LocalScreen();

}  // namespace platform
