// DOS error numbers: what file operations report and what an unhandled failure exits with.
#pragma once

namespace platform {

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidDrive = 15,
  kDosNotSameDevice = 17,
  kDosReadPastEnd = 100,
  kDosDiskWrite = 101,
  kDosFileNotOpen = 103,
  kDosFileNotOpenForInput = 104,   // a read from a file opened for writing
  kDosFileNotOpenForOutput = 105,  // a write to a file opened for reading
  kDosInvalidNumber = 106,
};

// The DOS error number for a host errno value (ENOENT 2, EMFILE 4, EACCES 5, EXDEV 17, ENOSPC
// 101, ...). Values without a DOS counterpart give kDosAccessDenied.
int DosErrorFromErrno(int errno_value);

}  // namespace platform
