// The process around the program: its command line and start-up of the real services.
#pragma once

#include <string_view>

namespace platform {

// Keeps the command line, installs signal handling and, when standard input and output are a
// terminal that is not the caller's line, the terminal display and keyboard; each of those
// registers with the wait point as it is installed (platform/time/wait_point.h).
void InitializeHost(int argc, char** argv);

// Keeps the command line only (InitializeHost does this too; tests call it alone).
void SetCommandLine(int argc, char** argv);

// Command-line parameters: ParamCount() of them, ParamStr(1) the first; "" out of range.
int ParamCount();
std::string_view ParamStr(int index);

}  // namespace platform
