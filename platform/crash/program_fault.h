// A fault of the program itself: a fixed limit passed or an argument out of its range, which no
// setting, drop file or caller can cause. It is never silent: the message goes to standard error
// and the program aborts (a crash, so the terminal and the line are put back as on any crash).
#pragma once

namespace platform {

[[noreturn]] void ProgramFault(const char* what);

}  // namespace platform
