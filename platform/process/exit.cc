#include "platform/process/exit.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "platform/crash/crash_restore.h"
#include "platform/files/dos_file.h"
#include "platform/local/display.h"
#include "platform/local/local_terminal.h"
#include "platform/text/decimal_text.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

// Signals that ask the program to end (from the BBS, kill or the shell that started it): each
// ends it as a lost carrier does, through the exit handler.
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

constexpr std::string_view kEndingTexts[] = {
    "normal",   "declined ANSI",  "lost carrier", "time limit", "inactivity",
    "sysop F9", "start-up error", "error",        "files busy",
};
static_assert(std::size(kEndingTexts) == static_cast<std::size_t>(Ending::kFilesBusy) + 1,
              "one text per Ending");

struct SignalName {
  int number;
  std::string_view name;
};

constexpr SignalName kSignalNames[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"}, {SIGSEGV, "SIGSEGV"},
    {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};

ExitHandler exit_handler = nullptr;
bool handler_ran = false;
bool ending = false;
Terminator* installed_terminator = nullptr;  // nullptr: std::exit
volatile sig_atomic_t pending_signal = 0;
SessionName session_name = nullptr;
bool standard_error_is_terminal = false;
volatile sig_atomic_t end_line_written = 0;

void OnEndSignal(int signal_number) { pending_signal = signal_number; }

void RunHandlerOnce() {
  if (handler_ran) return;
  handler_ran = true;
  if (exit_handler) exit_handler();
}

// A line built in place and cut at its capacity. Nothing here allocates, locks or formats
// through the C library, so that a crash signal's handler can use it.
class LineText {
 public:
  void Add(std::string_view text) {
    for (char c : text) {
      if (used_ < sizeof bytes_) bytes_[used_++] = c;
    }
  }
  void AddSignal(int number) {
    for (const SignalName& known : kSignalNames) {
      if (known.number == number) return Add(known.name);
    }
    Add(DecimalText(number));
  }
  void AddSessionName() { used_ += session_name(bytes_ + used_, sizeof bytes_ - used_); }
  std::string_view view() const { return {bytes_, used_}; }

 private:
  char bytes_[640];
  std::size_t used_ = 0;
};

// "<session>: ended: <what> (<how>)": once, and only into a log (a file, a pipe, a socket). A
// terminal on standard error is somebody's screen: the sysop's, whose last picture stays as the
// door left it, or the caller's, when the BBS gave the door one terminal for all three.
// Async-signal-safe.
void WriteEndLine(std::string_view what, const LineText& how) {
  if (session_name == nullptr || end_line_written) return;
  end_line_written = 1;
  if (standard_error_is_terminal) return;
  LineText line;
  line.AddSessionName();
  line.Add(": ended: ");
  line.Add(what);
  line.Add(" (");
  line.Add(how.view());
  line.Add(")\n");
  WriteToStandardError(line.view());
}

// A crash signal's handler: the end line names the signal; the program then dies by it.
void WriteCrashEndLine() {
  LineText how;
  how.AddSignal(CrashSignal());
  WriteEndLine("crash", how);
}

[[noreturn]] void Leave(int code, std::string_view what) {
  LineText how;
  how.Add("exit ");
  how.Add(DecimalText(code));
  WriteEndLine(what, how);
  RefreshDisplay();
  RestoreLocalTerminal();
  if (installed_terminator != nullptr) installed_terminator->Terminate(code);
  std::exit(code);
}

}  // namespace

void SetExitHandler(ExitHandler handler) { exit_handler = handler; }

void ProgramExit(int code, Ending why) {
  ending = true;
  RunHandlerOnce();
  Leave(code, kEndingTexts[static_cast<int>(why)]);
}

void RuntimeError(int dos_error) {
  // Taken before the exit handler, whose own work could note another outcome.
  const FileFailure failure = LastFileFailure();
  ending = true;
  RunHandlerOnce();
  char message[32];
  std::snprintf(message, sizeof message, "Runtime error %d\r\n", dos_error);
  WriteLocalMessage(message);
  // The line under the number names the file and the operation, when a file operation failed
  // with this error; the sysop's line on its cause follows, where it has one (a full disk).
  if (failure.error == dos_error) {
    char detail[sizeof failure.text + 2];
    std::snprintf(detail, sizeof detail, "%s\r\n", failure.text);
    WriteLocalMessage(detail);
    if (failure.cause_text[0] != '\0') WriteLocalMessage(failure.cause_text);
  }
  char what[32];
  std::snprintf(what, sizeof what, "runtime error %d", dos_error);
  Leave(dos_error, what);
}

void SetSessionName(SessionName name) {
  session_name = name;
  standard_error_is_terminal = isatty(2) != 0;
  if (name != nullptr) {
    RestoreOnCrash(WriteCrashEndLine);
  } else {
    StopRestoringOnCrash(WriteCrashEndLine);
  }
}

void CheckSignals() {
  if (pending_signal == 0 || ending) return;
  LineText what;
  what.Add("signal ");
  what.AddSignal(pending_signal);
  pending_signal = 0;
  ending = true;
  RunHandlerOnce();
  Leave(0, what.view());
}

void InstallSignalHandlers() {
  // No end signal is pending before its handler is there: the wait point checks from now on.
  CheckSignalsAtWaitPoint(CheckSignals);
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndSignals) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void InstallTerminator(Terminator* terminator) {
  installed_terminator = terminator;
  handler_ran = false;
  ending = false;
  pending_signal = 0;
  exit_handler = nullptr;
  SetSessionName(nullptr);
  end_line_written = 0;
}

}  // namespace platform
