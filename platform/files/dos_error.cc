#include "platform/files/dos_error.h"

#include <cerrno>

namespace platform {

namespace {

struct ErrnoMapping {
  int errno_value;
  int dos_error;
};

// ENOENT is file not found here; the file operations turn it into path not found when the
// directory itself is missing.
constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, kDosFileNotFound},     {ENOTDIR, kDosPathNotFound},
    {ENAMETOOLONG, kDosPathNotFound}, {ELOOP, kDosPathNotFound},
    {EMFILE, kDosTooManyOpenFiles}, {ENFILE, kDosTooManyOpenFiles},
    {EACCES, kDosAccessDenied},     {EPERM, kDosAccessDenied},
    {EROFS, kDosAccessDenied},      {EISDIR, kDosAccessDenied},
    {ETXTBSY, kDosAccessDenied},    {EEXIST, kDosAccessDenied},
    {ENOTEMPTY, kDosAccessDenied},  {EBUSY, kDosAccessDenied},
    {EBADF, kDosInvalidHandle},     {EXDEV, kDosNotSameDevice},
    {ENOSPC, kDosDiskWrite},        {EDQUOT, kDosDiskWrite},
    {EFBIG, kDosDiskWrite},
};

}  // namespace

int DosErrorFromErrno(int errno_value) {
  for (const ErrnoMapping& mapping : kErrnoMappings) {
    if (mapping.errno_value == errno_value) return mapping.dos_error;
  }
  return kDosAccessDenied;
}

}  // namespace platform
