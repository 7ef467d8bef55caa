// The one way the program opens a file on the host: the host's file system (file_system.h), the
// lock (file_lock.h) and the slot file (slot_file.h) all open through OpenHostFile, so that a
// file the program writes is never reached through a link planted in its place.
#pragma once

#include "platform/files/file_system.h"

namespace platform {

// Opens the host path `path` with the open(2) `flags` (O_CLOEXEC and O_NOCTTY added); returns a
// DosError, with `fd` the descriptor, or -1 on failure, and `cause` what the failure was beyond
// its DOS error (kOther on success).
// - A directory is refused with kDosAccessDenied.
// - An open that writes or may create (write access, O_CREAT or O_TRUNC) takes only a regular
//   file with no other name: a symbolic link as the last component (dangling or not), a FIFO, a
//   device or a hard link to a file elsewhere is refused with kDosAccessDenied and kNotOwnFile,
//   before anything is written or emptied. Such an open does not wait for a FIFO's reader.
// - A file made gets mode 0666 less the umask, as every data file of the program.
// - O_TRUNC empties the file only once it is known to be the program's own.
int OpenHostFile(const char* path, int flags, int& fd, FailureCause& cause);

// The DOS error of a failed call's errno on `path`; ENOENT is kDosPathNotFound when the
// directory part of `path` is missing too.
int HostFileError(int errno_value, const char* path);
// What an errno says beyond its DOS error: ENOSPC and EDQUOT are a full disk.
FailureCause CauseOfErrno(int errno_value);

}  // namespace platform
