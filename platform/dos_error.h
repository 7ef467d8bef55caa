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
  kDosInvalidNumber = 106,
};

}  // namespace platform
