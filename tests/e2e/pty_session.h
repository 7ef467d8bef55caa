// Runs the real program on a pseudo-terminal, as a sysop would in a terminal window, and reads
// the screen back through libvterm, an independent terminal emulator.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>


struct VTerm;
struct VTermScreen;

namespace e2e {

// An emulated terminal fed with bytes; answers what a terminal answers (cursor reports) through
// `replies`. `utf8`: it reads UTF-8; otherwise each byte is one character.
class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns, bool utf8 = true);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void Feed(const char* bytes, std::size_t size);
  // Row `row` (from 1) as UTF-8, trailing blanks removed.
  std::string Row(int row) const;
  std::string Text() const;  // all rows, one per line
  // Colours of a cell (from 1): palette indexes, -1 when the default colour is used.
  int Foreground(int column, int row) const;
  int Background(int column, int row) const;
  bool Bold(int column, int row) const;
  bool Blank(int column, int row) const;  // a blank or nothing shown
  int CursorRow() const;
  int CursorColumn() const;
  // Bytes the terminal wants to send back (answers to requests); taken by the call.
  std::string TakeReplies();
  void Resize(int rows, int columns);

 private:
  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  std::string replies_;
};

struct RunOptions {
  std::string program = QUIZLORD_BINARY;  // the door, or another program a test drives
  std::string directory;             // current directory of the program
  std::vector<std::string> args;     // after the program name
  std::vector<std::string> env;      // NAME=VALUE added to the environment (DoorEnvironment)
  int rows = 25;
  int columns = 80;
  std::string stderr_path;           // standard error into this file; empty: the terminal
};

class PtySession {
 public:
  explicit PtySession(const RunOptions& options);
  ~PtySession();  // kills the program if it still runs

  void Type(const std::string& keys);
  // Reads output until `predicate(screen)` holds or the time is up; returns whether it held.
  // Once it holds, the rest of the picture being drawn is read too (the terminal hands a large
  // refresh over in pieces), so that the whole screen can be checked.
  template <typename Predicate>
  bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (predicate(screen_)) {
        Settle();
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      Pump(20);
    }
  }
  // Reads what the program writes for `time` (at least once, even for no time), so that it never
  // waits on its terminal while the test talks to it on another line.
  void Serve(std::chrono::milliseconds time);
  // Waits until some row of the screen contains `text`.
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits for the program to end; its exit code, or -1 when it did not end in time (or was killed).
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // After WaitForExit: the signal that ended the program, 0 when it exited.
  int exit_signal() const { return exit_signal_; }
  // The terminal's modes as the program left them (or has them now); false once hung up.
  bool Modes(termios& modes) const;
  // Closes the terminal under the program (as a closed terminal window does: SIGHUP).
  void HangUp();
  // Gives the terminal a new size, as a sysop resizing the window does (the program gets SIGWINCH).
  void Resize(int rows, int columns);

  const EmulatedTerminal& screen() const { return screen_; }
  pid_t pid() const { return pid_; }
  // The terminal's master side (its modes are the program's terminal's).
  int master() const { return master_; }
  // Everything the program wrote to the terminal so far.
  const std::string& output() const { return output_; }

 private:
  // Reads what is there, waiting up to `timeout_ms` for it; whether anything came.
  bool Pump(int timeout_ms);
  // Reads until the program has been quiet for a moment.
  void Settle();

  EmulatedTerminal screen_;
  int master_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  int exit_signal_ = 0;
  bool exited_ = false;
  std::string output_;
};

// Logs on locally as `name` at the name prompt, passes the title screen and waits for the main
// menu. Fails the calling test (gtest ASSERT) when a screen does not come.
void LogOnToMenu(PtySession& door, const std::string& name = "Jane Caller");

// The modes a fresh pseudo-terminal starts in, as the door's is given to it: cooked, echoing.
termios FreshPtyModes();
// The same line discipline: flags, read timing, and the erase and interrupt characters.
bool SameModes(const termios& a, const termios& b);

// A fresh temporary directory (under TMPDIR) holding a copy of the shipped game files: the
// sample files and the built question banks (the built copies when they exist, else the source
// folder's sample/).
std::string MakeGameDirectory();
void RemoveDirectory(const std::string& directory);

}  // namespace e2e
