#include "platform/local/terminal_display.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/local/pc_colors.h"
#include "platform/text/cp437.h"
#include "platform/text/decimal_text.h"
#include "platform/text/upper_case.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

constexpr int kMaxBellsPerRefresh = 3;
// How long a terminal that takes no output (non-blocking descriptor) is waited for before the
// rest of a refresh is dropped; the picture is then drawn again in full later.
constexpr int kStallMs = 500;

constexpr int kRowBytes = Screen::kColumns * 2;

// Waits at most kStallMs for a terminal that took no output to take some again; a signal (a
// resize) does not cut the wait short. False when the time is up.
bool WaitUntilWritable(int fd) {
  const std::uint64_t until = GetClock().MonotonicMs() + kStallMs;
  for (;;) {
    const std::uint64_t now = GetClock().MonotonicMs();
    if (now >= until) return false;
    if (WaitForDescriptor(fd, true, static_cast<int>(until - now))) return true;
  }
}

}  // namespace

ConsoleCharset ChooseConsoleCharset(const char* setting, const char* lc_all, const char* lc_ctype,
                                    const char* lang) {
  if (setting != nullptr) {
    if (SameIgnoringCase(setting, "utf8") || SameIgnoringCase(setting, "utf-8")) return ConsoleCharset::kUtf8;
    if (SameIgnoringCase(setting, "cp437")) return ConsoleCharset::kCp437;
  }
  const char* locale = nullptr;
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (candidate != nullptr && candidate[0] != '\0') {
      locale = candidate;
      break;
    }
  }
  if (locale == nullptr) return ConsoleCharset::kUtf8;
  // language_TERRITORY.CODESET@modifier
  const char* codeset = std::strchr(locale, '.');
  if (codeset == nullptr) return ConsoleCharset::kUtf8;
  char name[32] = {};
  std::size_t length = 0;
  for (++codeset; *codeset != '\0' && *codeset != '@' && length + 1 < sizeof name; ++codeset) {
    name[length++] = *codeset;
  }
  for (const char* cp437 : {"cp437", "ibm437", "437"}) {
    if (SameIgnoringCase(name, cp437)) return ConsoleCharset::kCp437;
  }
  return ConsoleCharset::kUtf8;
}

TerminalDisplay::TerminalDisplay(int out_fd, ModeRestorer restore_modes, ConsoleCharset charset)
    : out_fd_(out_fd), restore_modes_(restore_modes), charset_(charset) {}

// On a code page 437 terminal a byte is its own glyph, except the control codes, which the
// terminal would act on instead of showing: those show as a blank.
int TerminalDisplay::Glyph(std::uint8_t ch, char* out) const {
  if (charset_ == ConsoleCharset::kUtf8) return Cp437ToUtf8(ch, out);
  out[0] = (ch < 0x20 || ch == 0x7F) ? ' ' : static_cast<char>(ch);
  return 1;
}

void TerminalDisplay::Refresh(const Screen& screen) {
  if (gone_) return;
  if (resized_) {
    resized_ = 0;
    drawn_valid_ = false;  // a terminal that resizes may reflow or clear what it showed
  }
  if (drawn_valid_ && screen.generation() == drawn_generation_) return;
  restored_ = false;

  if (drawn_valid_) {
    DrawChanges(screen);
  } else {
    FullDraw(screen);
  }

  const std::uint32_t new_bells = screen.bell_count() - bells_rung_;
  for (std::uint32_t i = 0; i < new_bells && i < kMaxBellsPerRefresh; ++i) Append("\a");
  bells_rung_ = screen.bell_count();

  cursor_x_ = screen.AbsoluteCursorX();
  cursor_y_ = screen.AbsoluteCursorY();
  MoveToShown(cursor_x_, cursor_y_);
  const int visible = screen.cursor_visible() ? 1 : 0;
  if (visible != terminal_cursor_visible_) {
    Append(visible ? "\x1b[?25h" : "\x1b[?25l");
    terminal_cursor_visible_ = visible;
  }

  drawn_generation_ = screen.generation();
  Flush();
}

void TerminalDisplay::Restore() {
  if (!gone_ && !restored_) {
    Append("\x1b[0m\x1b[?25h");
    terminal_attribute_ = -1;
    terminal_cursor_visible_ = 1;
    terminal_x_ = 0;  // force the move: the cursor goes back where the screen has it
    MoveToShown(cursor_x_, cursor_y_);
    Flush();
    restored_ = true;
  }
  if (restore_modes_ != nullptr) restore_modes_();
}

void TerminalDisplay::ReadTerminalSize() {
  winsize size{};
  shown_columns_ = Screen::kColumns;
  shown_rows_ = Screen::kRows;
  if (ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_col < Screen::kColumns) shown_columns_ = size.ws_col;
  if (size.ws_row < Screen::kRows) shown_rows_ = size.ws_row;
}

void TerminalDisplay::FullDraw(const Screen& screen) {
  // Cursor hidden while drawing; the refresh sets it as the screen has it at the end.
  drawn_valid_ = true;  // unless a write fails on the way
  ReadTerminalSize();
  Append("\x1b[?25l\x1b[0m\x1b[H\x1b[2J");
  terminal_cursor_visible_ = 0;
  terminal_attribute_ = -1;
  terminal_x_ = 1;
  terminal_y_ = 1;
  const std::uint8_t* cells = screen.video_memory();
  for (int y = 1; y <= shown_rows_; ++y) {
    for (int x = 1; x <= shown_columns_; ++x) {
      const int offset = (y - 1) * kRowBytes + (x - 1) * 2;
      DrawCell(x, y, cells[offset], cells[offset + 1]);
    }
  }
}

void TerminalDisplay::DrawChanges(const Screen& screen) {
  const std::uint8_t* cells = screen.video_memory();
  for (int y = 1; y <= shown_rows_; ++y) {
    const int row = (y - 1) * kRowBytes;
    if (std::memcmp(cells + row, drawn_ + row, kRowBytes) == 0) continue;
    for (int x = 1; x <= shown_columns_; ++x) {
      const int offset = row + (x - 1) * 2;
      if (cells[offset] != drawn_[offset] || cells[offset + 1] != drawn_[offset + 1]) {
        RewriteGapIfShorter(cells, x, y);
        DrawCell(x, y, cells[offset], cells[offset + 1]);
      }
    }
  }
}

// Between two changed cells of a row, writing the few unchanged cells again (a blank between
// two words) is shorter than moving the cursor over them, when they need no colour change.
void TerminalDisplay::RewriteGapIfShorter(const std::uint8_t* cells, int x, int y) {
  if (terminal_y_ != y || terminal_x_ <= 0 || x <= terminal_x_) return;
  const int gap = x - terminal_x_;
  const int move_bytes = gap == 1 ? 3 : gap < 10 ? 4 : 5;
  int rewrite_bytes = 0;
  char glyph[4];
  for (int gx = terminal_x_; gx < x; ++gx) {
    const int offset = (y - 1) * kRowBytes + (gx - 1) * 2;
    if (cells[offset + 1] != terminal_attribute_) return;
    rewrite_bytes += Glyph(cells[offset], glyph);
    if (rewrite_bytes > move_bytes) return;
  }
  for (int gx = terminal_x_; gx < x; ++gx) {
    const int offset = (y - 1) * kRowBytes + (gx - 1) * 2;
    DrawCell(gx, y, cells[offset], cells[offset + 1]);
  }
}

void TerminalDisplay::DrawCell(int x, int y, std::uint8_t ch, std::uint8_t attribute) {
  MoveTo(x, y);
  SetAttribute(attribute);
  char glyph[4];
  Append(glyph, static_cast<std::size_t>(Glyph(ch, glyph)));
  const int offset = (y - 1) * kRowBytes + (x - 1) * 2;
  drawn_[offset] = ch;
  drawn_[offset + 1] = attribute;
  // After the last column the terminal waits to wrap; where its cursor then is, is not relied on.
  terminal_x_ = x < shown_columns_ ? x + 1 : 0;
}

void TerminalDisplay::MoveTo(int x, int y) {
  if (terminal_x_ == x && terminal_y_ == y) return;
  if (terminal_y_ == y && terminal_x_ > 0 && x > terminal_x_) {
    // Forward on the same row: the shorter cursor-forward form.
    Append("\x1b[");
    if (x - terminal_x_ > 1) AppendNumber(x - terminal_x_);
    Append("C");
  } else {
    Append("\x1b[");
    AppendNumber(y);
    Append(";");
    AppendNumber(x);
    Append("H");
  }
  terminal_x_ = x;
  terminal_y_ = y;
}

void TerminalDisplay::MoveToShown(int x, int y) {
  MoveTo(x < shown_columns_ ? x : shown_columns_, y < shown_rows_ ? y : shown_rows_);
}

void TerminalDisplay::SetAttribute(std::uint8_t attribute) {
  if (terminal_attribute_ == attribute) return;
  Append("\x1b[0");
  if (attribute & 0x80) Append(";5");
  const int foreground = kPcToAnsiColor[attribute & 0x07];
  Append(";");
  AppendNumber(((attribute & 0x08) ? 90 : 30) + foreground);
  Append(";");
  AppendNumber(40 + kPcToAnsiColor[(attribute >> 4) & 0x07]);
  Append("m");
  terminal_attribute_ = attribute;
}

void TerminalDisplay::Append(const char* bytes, std::size_t length) {
  if (used_ + length > kBufferBytes) Flush();
  std::memcpy(buffer_ + used_, bytes, length);
  used_ += length;
}

void TerminalDisplay::Append(const char* text) { Append(text, std::strlen(text)); }

void TerminalDisplay::AppendNumber(int value) {
  const DecimalText digits(value);
  Append(digits.view().data(), digits.view().size());
}

void TerminalDisplay::Flush() {
  std::size_t done = 0;
  while (done < used_ && !gone_) {
    const ssize_t written = write(out_fd_, buffer_ + done, used_ - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A closed terminal wakes the wait too; the next write finds it gone.
      if (!WaitUntilWritable(out_fd_)) break;
    } else {
      gone_ = true;  // EIO, EPIPE and the like: the terminal is closed
    }
  }
  if (done < used_) {
    // Part of the picture did not reach the terminal: what it shows is no longer known.
    drawn_valid_ = false;
    terminal_x_ = 0;
    terminal_attribute_ = -1;
    terminal_cursor_visible_ = -1;
  }
  used_ = 0;
}

}  // namespace platform
