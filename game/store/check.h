// The game's own files failing is a failure nobody handles: the program ends with the run-time
// error of the DOS error number.
#pragma once

#include "platform/files/dos_error.h"
#include "platform/process/exit.h"

// Returns when `error` is kDosOk; otherwise ends the program through RuntimeError(error).
inline void Check(int error) {
  if (error != platform::kDosOk) platform::RuntimeError(error);
}
