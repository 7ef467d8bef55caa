// How the program ends. Every end goes through ProgramExit or RuntimeError, which run the
// program's exit handler exactly once, restore the local terminal and leave with the code.
// SIGHUP, SIGINT, SIGQUIT and SIGTERM end the program the same way (exit code 0, as a lost
// carrier) at the next platform call.
//
// Once a session name is set, every end also writes one end line to standard error for the
// BBS's log, unless standard error is a terminal (the sysop's or the caller's screen):
//   "<session name>: ended: <what> (exit <code>)", or "...: ended: crash (<signal>)" when a crash
// signal kills the program. It is written once, after the exit handler and the end's messages.
#pragma once

#include <cstddef>

namespace platform {

using ExitHandler = void (*)();

// The handler runs once, at the first of all ends that follow.
void SetExitHandler(ExitHandler handler);

// What ended the session, as the end line names it.
enum class Ending {
  kNormal,        // "normal": the caller left through the exit screen
  kDeclinedAnsi,  // "declined ANSI"
  kLostCarrier,   // "lost carrier"
  kTimeLimit,     // "time limit"
  kInactivity,    // "inactivity"
  kSysopQuit,     // "sysop F9"
  kStartupError,  // "start-up error": the door's configuration, drop file or command line
  kError,         // "error": a file the game cannot do without (options.cfg, a question bank)
  kFilesBusy,     // "files busy": another node held the game's files too long
};

// Runs the exit handler (once), restores the terminal and ends the process with `code`.
[[noreturn]] void ProgramExit(int code, Ending ending);

// An I/O failure nobody handles: the exit handler runs, "Runtime error N" reaches the local
// console (and standard error when there is no local terminal), under it the note of the file
// operation that failed with N and the line on its cause, when there are such (dos_file.h's
// FileFailure), and the exit code is N. The end line says "runtime error N".
[[noreturn]] void RuntimeError(int dos_error);

// Writes the session's name for the end line (for example "quizlord: node 1: JOHN DOE") into
// `out`, at most `capacity` bytes; returns how many. It must be async-signal-safe: the handler of
// a crash signal calls it too.
using SessionName = std::size_t (*)(char* out, std::size_t capacity);
void SetSessionName(SessionName name);

// Called at the platform's waiting points: turns a pending end signal into ProgramExit(0).
void CheckSignals();

// Installs the end signals' flag and ignores SIGPIPE (a write to a closed line never kills).
void InstallSignalHandlers();

// What ends the process once the exit handler has run, the end line is written and the terminal
// restored: std::exit unless another terminator is installed (a test's throws instead). One that
// returns is followed by std::exit.
class Terminator {
 public:
  virtual ~Terminator() = default;
  virtual void Terminate(int code) = 0;
};

// Installs `terminator` (nullptr: std::exit) and begins a new run with it: no exit handler and no
// session name set, none of the ends above has happened yet and no end signal is pending.
void InstallTerminator(Terminator* terminator);

}  // namespace platform
