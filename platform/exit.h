// How the program ends. Every end goes through ProgramExit or RuntimeError, which run the
// program's exit handler exactly once, restore the local terminal and leave with the code.
// SIGHUP, SIGINT, SIGQUIT and SIGTERM end the program the same way (exit code 0, as a lost
// carrier) at the next platform call.
#pragma once

namespace platform {

using ExitHandler = void (*)();

// The handler runs once, at the first of all ends that follow.
void SetExitHandler(ExitHandler handler);

// Runs the exit handler (once), restores the terminal and ends the process with `code`.
[[noreturn]] void ProgramExit(int code);

// An I/O failure nobody handles: the exit handler runs, "Runtime error N" reaches the local
// console (and standard error when there is no local terminal), and the exit code is N.
[[noreturn]] void RuntimeError(int dos_error);

// Called at the platform's waiting points: turns a pending end signal into ProgramExit(0).
void CheckSignals();

// Installs the end signals' flag and ignores SIGPIPE (a write to a closed line never kills).
void InstallSignalHandlers();

// Tests: what happens after the handler instead of ending the process (for example a throw),
// and forgetting that the handler already ran.
using Terminator = void (*)(int code);
void SetTerminatorForTest(Terminator terminator);
void ResetExitForTest();

}  // namespace platform
