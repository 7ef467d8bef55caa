#include "platform/exit.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "platform/display.h"
#include "platform/dos_file.h"
#include "platform/local_terminal.h"

namespace platform {

namespace {

// Signals that ask the program to end (from the BBS, kill or the shell that started it): each
// ends it as a lost carrier does, through the exit handler.
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

ExitHandler exit_handler = nullptr;
bool handler_ran = false;
bool ending = false;
Terminator terminator = nullptr;
volatile sig_atomic_t pending_signal = 0;

void OnEndSignal(int signal_number) { pending_signal = signal_number; }

void RunHandlerOnce() {
  if (handler_ran) return;
  handler_ran = true;
  if (exit_handler) exit_handler();
}

[[noreturn]] void Leave(int code) {
  RefreshDisplay();
  RestoreLocalTerminal();
  if (terminator) terminator(code);
  std::exit(code);
}

}  // namespace

void SetExitHandler(ExitHandler handler) { exit_handler = handler; }

void ProgramExit(int code) {
  ending = true;
  RunHandlerOnce();
  Leave(code);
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
  // with this error.
  if (failure.error == dos_error) {
    char detail[sizeof failure.text + 2];
    std::snprintf(detail, sizeof detail, "%s\r\n", failure.text);
    WriteLocalMessage(detail);
  }
  Leave(dos_error);
}

void CheckSignals() {
  if (pending_signal == 0 || ending) return;
  pending_signal = 0;
  ProgramExit(0);
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndSignals) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void SetTerminatorForTest(Terminator t) { terminator = t; }

void ResetExitForTest() {
  handler_ran = false;
  ending = false;
  pending_signal = 0;
  exit_handler = nullptr;
}

}  // namespace platform
