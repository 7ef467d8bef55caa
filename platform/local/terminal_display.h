// The local screen mirrored onto a terminal: the first Refresh clears the terminal and draws
// every cell, later ones only the cells that changed since, each refresh in one write. Code
// page 437 is drawn as Unicode (UTF-8), or as its own bytes on a terminal that is itself a code
// page 437 one; attributes as SGR colours. The alternate screen is not
// used: as on the PC, the last picture stays when the program ends and the shell carries on at
// the program's final cursor position.
// A terminal smaller than the screen shows the screen's top left part, as many rows and columns
// as it has (on 80 x 24, rows 1-24: the door's window and the first status row); the rest is not
// drawn, since a terminal puts what is drawn past its edge on its last row or column, over what
// is there. The size is read at every full picture (the first, and after a resize).
#pragma once

#include <cstddef>
#include <csignal>
#include <cstdint>

#include "platform/local/display.h"
#include "platform/local/screen.h"

namespace platform {

// The character set of the sysop's terminal.
enum class ConsoleCharset { kUtf8, kCp437 };

// The terminal's character set from the setting QUIZLORD_CONSOLE_CHARSET ("utf8" or "cp437", any
// letter case; `setting` may be null) or, without a valid one, from the locale: the first set of
// LC_ALL, LC_CTYPE and LANG. A locale whose code set is CP437 or IBM437 gives kCp437; every other
// one (UTF-8, C, none) gives kUtf8.
ConsoleCharset ChooseConsoleCharset(const char* setting, const char* lc_all, const char* lc_ctype,
                                    const char* lang);

class TerminalDisplay : public Display {
 public:
  // Called by Restore to put the terminal's modes back (the keyboard's raw mode).
  using ModeRestorer = void (*)();

  explicit TerminalDisplay(int out_fd, ModeRestorer restore_modes = nullptr,
                           ConsoleCharset charset = ConsoleCharset::kUtf8);

  // Mirrors one screen; a refresh with the screen's generation unchanged writes nothing.
  void Refresh(const Screen& screen) override;
  // SGR reset, cursor shown at the screen's last drawn cursor position, modes restored.
  void Restore() override;
  // False once the terminal is gone (a write failed with EIO or EPIPE): nothing more is written.
  bool attached() const override { return !gone_; }

  // The terminal's picture is unknown (another program used it): the next Refresh clears it and
  // draws everything again.
  void Invalidate() { drawn_valid_ = false; }
  // The terminal changed size: the next Refresh draws everything again. Safe in a signal handler.
  void NoteResize() { resized_ = 1; }

 private:
  static constexpr std::size_t kBufferBytes = 32 * 1024;

  // The shown part from the terminal's size; the whole screen when the size is unknown (not a
  // terminal).
  void ReadTerminalSize();
  void FullDraw(const Screen& screen);
  void DrawChanges(const Screen& screen);
  void RewriteGapIfShorter(const std::uint8_t* cells, int x, int y);
  void DrawCell(int x, int y, std::uint8_t ch, std::uint8_t attribute);
  void MoveTo(int x, int y);
  // The cursor to (x, y), or to the nearest cell the terminal shows.
  void MoveToShown(int x, int y);
  void SetAttribute(std::uint8_t attribute);
  void Append(const char* bytes, std::size_t length);
  void Append(const char* text);
  void AppendNumber(int value);
  // The bytes that show one cell's character on this terminal; returns how many (1-3).
  int Glyph(std::uint8_t ch, char* out) const;
  void Flush();

  int out_fd_;
  ModeRestorer restore_modes_;
  ConsoleCharset charset_;
  volatile sig_atomic_t resized_ = 0;
  bool gone_ = false;
  bool drawn_valid_ = false;  // drawn_ holds what the terminal shows
  bool restored_ = true;      // nothing drawn since the last Restore
  std::uint8_t drawn_[Screen::kBytes] = {};
  std::uint32_t drawn_generation_ = 0;
  std::uint32_t bells_rung_ = 0;
  int cursor_x_ = 1;  // the screen's cursor at the last refresh
  int cursor_y_ = 1;
  int shown_columns_ = Screen::kColumns;  // the part of the screen the terminal shows
  int shown_rows_ = Screen::kRows;

  // What the terminal is known to be doing; 0 or -1 for unknown.
  int terminal_x_ = 0;
  int terminal_y_ = 0;
  int terminal_attribute_ = -1;
  int terminal_cursor_visible_ = -1;

  char buffer_[kBufferBytes];
  std::size_t used_ = 0;
};

}  // namespace platform
