/*
 * Keeps the text screen in memory: writes store character and attribute pairs in the cell array,
 * and the window bounds decide where text wraps, scrolls and is blanked. The cursor is held in
 * absolute positions and kept inside the window, which the writing and blanking code relies on.
 * Changes advance a generation number, by which the terminal display knows that it has to draw
 * again.
 */
#include "platform/local/screen.h"

#include <cstring>

namespace platform {

namespace {
constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kStartAttribute = 0x07;
}  // namespace

Screen::Screen() {
  for (int i = 0; i < kBytes; i += 2) {
    cells_[i] = kBlank;
    cells_[i + 1] = kStartAttribute;
  }
}

void Screen::WriteChar(std::uint8_t ch) {
  // Counted before the switch, so that a bell, which alters no cell, still gets past the display's
  // check for an unchanged screen.
  ++generation_;
  switch (ch) {
    case kCarriageReturn:
      cursor_x_ = window_left_;
      return;
    case kLineFeed:
      LineFeed();
      return;
    case kBackspace:
      if (cursor_x_ > window_left_) --cursor_x_;
      return;
    case kBell:
      // TakeBells clears the first count; the second only grows, and the display subtracts what it
      // has already rung.
      ++bells_;
      ++bells_rung_;
      return;
    default:
      break;
  }
  const int offset = Offset(cursor_x_, cursor_y_);
  cells_[offset] = ch;
  cells_[offset + 1] = attribute_;
  // The wrap comes with the glyph that fills the last column, not with the next one, so filling
  // the window's bottom right cell scrolls at once.
  if (++cursor_x_ > window_right_) {
    cursor_x_ = window_left_;
    LineFeed();
  }
}

// What WriteChar does byte by byte, with the glyphs up to the window's right edge stored in one
// loop: a line of a screen costs a few stores a character rather than a call.
void Screen::WriteText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsGlyph(static_cast<std::uint8_t>(text[i]))) {
      WriteChar(static_cast<std::uint8_t>(text[i++]));
      continue;
    }
    // At column 79 of a window ending at 80 there is room for 2 glyphs. The fallback of 1 makes
    // each pass store something, so the loop always advances.
    const std::size_t room =
        cursor_x_ <= window_right_ ? static_cast<std::size_t>(window_right_ - cursor_x_ + 1) : 1;
    std::uint8_t* cell = cells_ + Offset(cursor_x_, cursor_y_);
    std::size_t stored = 0;
    for (; stored < room && i < text.size() && IsGlyph(static_cast<std::uint8_t>(text[i]));
         ++stored, ++i) {
      cell[2 * stored] = static_cast<std::uint8_t>(text[i]);
      cell[2 * stored + 1] = attribute_;
    }
    // One step for each glyph, so the generation ends where single WriteChar calls would leave it.
    generation_ += static_cast<std::uint32_t>(stored);
    cursor_x_ += static_cast<int>(stored);
    if (cursor_x_ > window_right_) {
      cursor_x_ = window_left_;
      LineFeed();
    }
  }
}

int Screen::CursorX() const { return cursor_x_ - window_left_ + 1; }
int Screen::CursorY() const { return cursor_y_ - window_top_ + 1; }

void Screen::GotoXY(int x, int y) {
  const int column = window_left_ + x - 1;
  const int row = window_top_ + y - 1;
  if (x < 1 || y < 1 || column > window_right_ || row > window_bottom_) return;
  cursor_x_ = column;
  cursor_y_ = row;
  ++generation_;
}

// Moving the cursor to the new corner keeps it inside the window; the cells stay as they are.
void Screen::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows || x1 > x2 || y1 > y2) return;
  window_left_ = x1;
  window_top_ = y1;
  window_right_ = x2;
  window_bottom_ = y2;
  cursor_x_ = x1;
  cursor_y_ = y1;
  ++generation_;
}

int Screen::WindowLeft() const { return window_left_; }
int Screen::WindowTop() const { return window_top_; }
int Screen::WindowRight() const { return window_right_; }
int Screen::WindowBottom() const { return window_bottom_; }

void Screen::ClearWindow() {
  for (int y = window_top_; y <= window_bottom_; ++y) BlankRow(y, window_left_);
  cursor_x_ = window_left_;
  cursor_y_ = window_top_;
  ++generation_;
}

void Screen::ClearToEndOfLine() {
  BlankRow(cursor_y_, cursor_x_);
  ++generation_;
}

void Screen::set_cursor_shape(std::uint16_t shape) {
  cursor_shape_ = shape;
  ++generation_;
}

int Screen::TakeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

// Keeps the column, and leaves the generation to the caller.
void Screen::LineFeed() {
  if (cursor_y_ < window_bottom_) {
    ++cursor_y_;
  } else {
    ScrollUp();
  }
}

void Screen::ScrollUp() {
  const int width_bytes = (window_right_ - window_left_ + 1) * 2;
  // Going downwards, each row is read before it is overwritten. A window of one row skips the loop
  // and is only blanked.
  for (int y = window_top_; y < window_bottom_; ++y) {
    std::memcpy(cells_ + Offset(window_left_, y), cells_ + Offset(window_left_, y + 1),
                static_cast<std::size_t>(width_bytes));
  }
  BlankRow(window_bottom_, window_left_);
}

void Screen::BlankRow(int y, int from_x) {
  for (int x = from_x; x <= window_right_; ++x) {
    const int offset = Offset(x, y);
    cells_[offset] = kBlank;
    cells_[offset + 1] = attribute_;
  }
}

Screen& LocalScreen() {
  static Screen screen;
  return screen;
}

}  // namespace platform
