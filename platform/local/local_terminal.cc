#include "platform/local/local_terminal.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/local/screen.h"

#include "platform/crash/crash_restore.h"
#include "platform/local/display.h"
#include "platform/local/keyboard.h"
#include "platform/local/terminal_display.h"
#include "platform/local/terminal_keyboard.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

// Written by the crash handler: colours reset, cursor shown, the shell's next line below the
// picture.
constexpr char kCrashReset[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";

int terminal_in_fd = -1;
int terminal_out_fd = -1;
termios saved_modes;
volatile sig_atomic_t raw_mode = 0;
bool is_open = false;
struct sigaction previous_resize_action;

// Storage for the display and keyboard, built in place when the terminal is opened.
alignas(TerminalDisplay) unsigned char display_storage[sizeof(TerminalDisplay)];
alignas(TerminalKeyboard) unsigned char keyboard_storage[sizeof(TerminalKeyboard)];
TerminalDisplay* display = nullptr;
TerminalKeyboard* keyboard = nullptr;

void RestoreModes() {
  if (!raw_mode) return;
  tcsetattr(terminal_in_fd, TCSAFLUSH, &saved_modes);
  raw_mode = 0;
}

void EnterRawMode() {
  termios raw = saved_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(terminal_in_fd, TCSANOW, &raw) == 0) raw_mode = 1;
}

// On a crash signal. Async-signal-safe only: write, tcsetattr.
void RestoreAfterCrash() {
  ssize_t ignored = write(terminal_out_fd, kCrashReset, sizeof kCrashReset - 1);
  (void)ignored;
  if (raw_mode) tcsetattr(terminal_in_fd, TCSANOW, &saved_modes);
  raw_mode = 0;
}

bool SameDevice(int a, int b) {
  struct stat sa{};
  struct stat sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

void OnResizeSignal(int) {
  if (display != nullptr) display->NoteResize();
}

void InstallResizeHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnResizeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait wakes up and the picture is drawn again
  sigaction(SIGWINCH, &action, &previous_resize_action);
}

bool TerminalSize(int fd, int* columns, int* rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

// How long the warning about a small terminal stays before the door goes on by itself: long
// enough to read it, short enough for a caller waiting when no sysop is watching.
constexpr int kWarningMs = 5000;

// A terminal smaller than the screen is asked to grow to 80 x 25 (xterm and its kin do it when
// allowed); when it does not within a moment, the sysop is told on the terminal what of the
// screen it shows, and the door goes on. Returns whether the sysop was told.
bool CheckTerminalSize(int out_fd) {
  int columns = 0;
  int rows = 0;
  if (!TerminalSize(out_fd, &columns, &rows)) return false;  // size unknown: nothing to go by
  if (columns >= Screen::kColumns && rows >= Screen::kRows) return false;
  static constexpr char kResize[] = "\x1b[8;25;80t";
  ssize_t ignored = write(out_fd, kResize, sizeof kResize - 1);
  (void)ignored;
  for (int wait = 0; wait < 15; ++wait) {
    Pause(20);
    if (TerminalSize(out_fd, &columns, &rows) && columns >= Screen::kColumns && rows >= Screen::kRows) return false;
  }
  char warning[512];
  const char* shown = columns >= Screen::kColumns && rows == Screen::kRows - 1
                          ? "row 24 shows the first row of the status line, and its second row "
                            "(security level, speed, time left) is seen once the terminal has 25 rows"
                          : "only the top left part of it is seen until the terminal is made larger";
  const int length = std::snprintf(warning, sizeof warning,
                                   "This terminal has %d columns and %d rows. The door's screen needs 80 x 25: "
                                   "%s.\r\nPress a key to go on (the door goes on by itself in %d seconds).\r\n",
                                   columns, rows, shown, kWarningMs / 1000);
  if (length > 0) ignored = write(out_fd, warning, static_cast<std::size_t>(length));
  return true;
}

// Keeps the warning on the terminal until the sysop presses a key, or for kWarningMs when nobody
// does. The keys are left where they are, for the door: a sysop who reads the warning and types
// the name for the local logon under it finds the name at the prompt.
void WaitForTheSysop(int in_fd) { WaitForDescriptor(in_fd, false, kWarningMs); }

}  // namespace

bool OpenLocalTerminal(int in_fd, int out_fd) {
  if (is_open || !isatty(in_fd) || !isatty(out_fd)) return false;
  if (tcgetattr(in_fd, &saved_modes) != 0) return false;
  terminal_in_fd = in_fd;
  terminal_out_fd = out_fd;
  const bool warned = CheckTerminalSize(out_fd);
  EnterRawMode();
  if (warned) WaitForTheSysop(in_fd);
  ConsoleCharset charset = ChooseConsoleCharset(std::getenv("QUIZLORD_CONSOLE_CHARSET"), std::getenv("LC_ALL"),
                                                std::getenv("LC_CTYPE"), std::getenv("LANG"));
  display = new (display_storage) TerminalDisplay(out_fd, RestoreModes, charset);
  keyboard = new (keyboard_storage) TerminalKeyboard(in_fd);
  InstallDisplay(display);
  InstallKeyboard(keyboard);
  WatchInput(in_fd);
  RestoreOnCrash(RestoreAfterCrash);
  InstallResizeHandler();
  is_open = true;
  return true;
}

void RestoreLocalTerminal() {
  if (!is_open) return;
  display->Restore();  // also puts the modes back
  RestoreModes();
}

namespace {

// Taking the foreground back from a background group would stop the door (SIGTTOU) unless
// that signal is ignored meanwhile.
void ReclaimForeground() {
  const pid_t group = getpgrp();
  if (tcgetpgrp(terminal_in_fd) == group) return;
  struct sigaction ignore;
  struct sigaction previous;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  tcsetpgrp(terminal_in_fd, group);
  sigaction(SIGTTOU, &previous, nullptr);
}

}  // namespace

void ResumeLocalTerminal() {
  if (!is_open) return;
  ReclaimForeground();
  if (!raw_mode) EnterRawMode();
  display->Invalidate();
}

void CloseLocalTerminalOn(int fd) {
  if (!is_open) return;
  if (SameDevice(fd, terminal_in_fd) || SameDevice(fd, terminal_out_fd)) CloseLocalTerminal();
}

bool LocalTerminalOpen() { return is_open; }

void CloseLocalTerminal() {
  if (!is_open) return;
  RestoreLocalTerminal();
  StopRestoringOnCrash(RestoreAfterCrash);
  sigaction(SIGWINCH, &previous_resize_action, nullptr);
  UnwatchInput(terminal_in_fd);
  if (&GetDisplay() == display) InstallDisplay(nullptr);
  if (&GetKeyboard() == keyboard) InstallKeyboard(nullptr);
  display->~TerminalDisplay();
  keyboard->~TerminalKeyboard();
  display = nullptr;
  keyboard = nullptr;
  is_open = false;
}

}  // namespace platform
