#include "platform/files/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"

namespace platform {

namespace {

bool Writes(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

// A regular file without another name: one the program made, or the sysop put there. A second
// name may be a hard link to a file of somebody else's, which must not be written through it.
bool OwnRegularFile(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_nlink <= 1; }

int Refused(int fd, FailureCause& cause) {
  close(fd);
  cause = FailureCause::kNotOwnFile;
  return kDosAccessDenied;
}

}  // namespace

int HostFileError(int errno_value, const char* path) {
  if (errno_value != ENOENT) return DosErrorFromErrno(errno_value);
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return kDosFileNotFound;
  std::size_t length = static_cast<std::size_t>(slash - path);
  if (length >= kHostPathMax) return kDosPathNotFound;
  char directory[kHostPathMax];
  std::memcpy(directory, path, length);
  directory[length] = '\0';
  struct stat info;
  if (stat(directory, &info) == 0 && S_ISDIR(info.st_mode)) return kDosFileNotFound;
  return kDosPathNotFound;
}

FailureCause CauseOfErrno(int errno_value) {
  return errno_value == ENOSPC || errno_value == EDQUOT ? FailureCause::kDiskFull : FailureCause::kOther;
}

int OpenHostFile(const char* path, int flags, int& fd, FailureCause& cause) {
  fd = -1;
  cause = FailureCause::kOther;
  const bool writes = Writes(flags);
  // O_NOFOLLOW refuses a link at the last component in the open itself, with no moment between a
  // check and the open; O_NONBLOCK keeps a planted FIFO from holding the open (it changes nothing
  // for a regular file). The emptying waits for the check below.
  int open_flags = (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY;
  if (writes) open_flags |= O_NOFOLLOW | O_NONBLOCK;
  int opened;
  do {
    opened = open(path, open_flags, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    const int error = errno;
    struct stat info;
    // ELOOP: the link refused; ENXIO: a FIFO without a reader.
    if (writes && (error == ELOOP || error == ENXIO) && lstat(path, &info) == 0 && !S_ISDIR(info.st_mode)) {
      cause = FailureCause::kNotOwnFile;
      return kDosAccessDenied;
    }
    cause = CauseOfErrno(error);
    return HostFileError(error, path);
  }
  struct stat info;
  if (fstat(opened, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(opened);
    return kDosAccessDenied;
  }
  if (writes && !OwnRegularFile(info)) return Refused(opened, cause);
  if ((flags & O_TRUNC) != 0 && info.st_size > 0 && ftruncate(opened, 0) != 0) {
    const int error = errno;
    close(opened);
    cause = CauseOfErrno(error);
    return error == EIO ? kDosDiskWrite : DosErrorFromErrno(error);
  }
  fd = opened;
  return kDosOk;
}

}  // namespace platform
