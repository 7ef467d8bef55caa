// The process around the program: its command line, start-up of the real services, and the
// descriptors that WaitForInput watches.
#pragma once

#include <string_view>

namespace platform {

// Keeps the command line, installs signal handling and, when standard input and output are a
// terminal that is not the caller's line, the terminal display and keyboard.
void InitializeHost(int argc, char** argv);

// Keeps the command line only (InitializeHost does this too; tests call it alone).
void SetCommandLine(int argc, char** argv);

// Command-line parameters: ParamCount() of them, ParamStr(1) the first; "" out of range.
int ParamCount();
std::string_view ParamStr(int index);

// Descriptors whose readiness ends WaitForInput early (the local terminal, the caller's line).
void WatchInput(int fd);
void UnwatchInput(int fd);
// Also end WaitForInput when `fd` can be written (used while output to the line is held up).
void WatchOutput(int fd);
void UnwatchOutput(int fd);

// Hardware emulation that must run at the platform's call points (delivering received bytes
// as interrupts, following the modem lines). Called by ServiceHardware().
using ServiceHook = void (*)();
void SetServiceHook(ServiceHook hook);
void ServiceHardware();

// The real WaitForInput: poll() on the watched descriptors for at most `max_ms`.
void PollWatched(int max_ms);

}  // namespace platform
