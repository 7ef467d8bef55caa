/*
 * Reports on stderr, then raises SIGABRT, which runs the functions RestoreOnCrash holds.
 */
#include "platform/crash/program_fault.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void ProgramFault(const char* what) {
  std::fprintf(stderr, "quizlord: fault: %s\n", what);
  std::abort();
}

}  // namespace platform
