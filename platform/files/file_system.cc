#include "platform/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/files/dos_error.h"
#include "platform/files/host_file.h"

namespace platform {

namespace {

int OpenFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadWrite:
      return O_RDWR;
    case OpenMode::kCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kAppend:
      return O_RDWR | O_CREAT | O_APPEND;
    // O_EXCL makes the check for an existing entry and the creation one step, so of two processes
    // creating the same name only one succeeds.
    case OpenMode::kCreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

// A symbolic link, or a second name of a regular file (a hard link).
bool IsLink(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0 && (S_ISLNK(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink > 1));
}

// Every failure returns through one of the helpers below, which set the cause it reports.
class HostFileSystem final : public FileSystem {
 public:
  int Open(const char* path, OpenMode mode, int& handle) override {
    int error = OpenHostFile(path, OpenFlags(mode), handle, cause_);
    if (mode == OpenMode::kCreate && cause_ == FailureCause::kNotOwnFile && IsLink(path)) {
      // Made afresh in the place of the link: removing a link leaves what it points at alone.
      // A link planted again in between is refused by the exclusive create.
      if (unlink(path) != 0) return Failed(errno, path);
      error = OpenHostFile(path, O_WRONLY | O_CREAT | O_EXCL, handle, cause_);
      if (error == kDosAccessDenied) cause_ = FailureCause::kNotOwnFile;
    }
    return error;
  }

  int Read(int handle, std::int64_t offset, std::uint8_t* data, std::size_t size,
           std::size_t& got) override {
    got = 0;
    ssize_t result;
    do {
      result = offset < 0 ? read(handle, data, size) : pread(handle, data, size, offset);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return ReadFailed(errno);
    got = static_cast<std::size_t>(result);
    return kDosOk;
  }

  int Write(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t size) override {
    while (size > 0) {
      ssize_t written = offset < 0 ? write(handle, data, size) : pwrite(handle, data, size, offset);
      if (written < 0) {
        if (errno == EINTR) continue;
        return WriteFailed(errno);
      }
      if (written == 0) return WriteFailed(ENOSPC);
      data += written;
      size -= static_cast<std::size_t>(written);
      if (offset >= 0) offset += written;
    }
    return kDosOk;
  }

  int Size(int handle, std::int64_t& size) override {
    size = 0;
    struct stat info;
    if (fstat(handle, &info) != 0) return Failed(errno);
    if (S_ISREG(info.st_mode)) size = info.st_size;
    return kDosOk;
  }

  int Truncate(int handle, std::int64_t size) override {
    return ftruncate(handle, static_cast<off_t>(size)) == 0 ? kDosOk : WriteFailed(errno);
  }

  int Sync(int handle) override { return fsync(handle) == 0 ? kDosOk : WriteFailed(errno); }

  int Close(int handle) override {
    // Linux closes the descriptor even when close reports EINTR.
    if (close(handle) != 0 && errno != EINTR) return WriteFailed(errno);
    return kDosOk;
  }

  int Rename(const char* from, const char* to, bool replace) override {
    struct stat info;
    if (lstat(from, &info) != 0) return Failed(errno, from);
    if (replace) return rename(from, to) == 0 ? kDosOk : Failed(errno, to);
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return kDosOk;
    if (errno != EINVAL && errno != ENOSYS) return Failed(errno, to);
    // A file system without no-replace renames: check, then rename.
    if (lstat(to, &info) == 0) return Failed(EEXIST);
    if (rename(from, to) != 0) return Failed(errno, to);
    return kDosOk;
  }

  int Exchange(const char* first, const char* second) override {
    if (renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0) return kDosOk;
    return Failed(errno, second);
  }

  int SyncDirectory(const char* path) override {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Failed(errno, path);
    int error = fsync(fd) == 0 ? kDosOk : WriteFailed(errno);
    close(fd);
    return error;
  }

  int Remove(const char* path) override { return unlink(path) == 0 ? kDosOk : Failed(errno, path); }

  int MakeDirectory(const char* path) override {
    if (mkdir(path, 0777) == 0) return kDosOk;
    int error = errno;
    struct stat info;
    if (error == EEXIST) return stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? kDosOk : Failed(error);
    return error == ENOENT ? Failed(ENOTDIR) : Failed(error);
  }

  bool MayWriteIn(const char* path) override {
    // The effective user's rights, as the kernel checks them for a create: root passes the
    // permission bits, not a read-only mount or an immutable directory.
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0;
  }

  FailureCause LastCause() const override { return cause_; }

  EntryInfo Look(const char* path, bool follow_links) override {
    EntryInfo entry;
    struct stat info;
    if ((follow_links ? stat(path, &info) : lstat(path, &info)) != 0) return entry;
    entry.kind = S_ISREG(info.st_mode)   ? EntryKind::kFile
                 : S_ISDIR(info.st_mode) ? EntryKind::kDirectory
                                         : EntryKind::kOther;
    entry.writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    entry.open_to_others = (info.st_mode & (S_IROTH | S_IWOTH)) != 0;
    entry.device = static_cast<std::uint64_t>(info.st_dev);
    entry.node = static_cast<std::uint64_t>(info.st_ino);
    return entry;
  }

  bool ListDirectory(const char* path, void (*visit)(void* context, const char* name),
                     void* context) override {
    // Read with getdents64 into a buffer of our own: a directory stream would allocate.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) char entries[8192];
    for (;;) {
      ssize_t size = getdents64(fd, entries, sizeof entries);
      if (size <= 0) break;
      // Records differ in length, so each d_reclen leads to the next one. The name passed to visit
      // lies in this buffer, which the next getdents64 overwrites: visit must copy what it keeps.
      for (ssize_t offset = 0; offset < size;) {
        const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
        offset += entry->d_reclen;
        visit(context, entry->d_name);
      }
    }
    close(fd);
    return true;
  }

 private:
  // `path`: the entry whose ENOENT may be a missing directory (path not found).
  int Failed(int errno_value, const char* path = nullptr) {
    cause_ = CauseOfErrno(errno_value);
    return path != nullptr ? HostFileError(errno_value, path) : DosErrorFromErrno(errno_value);
  }
  int ReadFailed(int errno_value) { return errno_value == EIO ? Plain(kDosReadPastEnd) : Failed(errno_value); }
  int WriteFailed(int errno_value) { return errno_value == EIO ? Plain(kDosDiskWrite) : Failed(errno_value); }
  int Plain(int error) {
    cause_ = FailureCause::kOther;
    return error;
  }

  FailureCause cause_ = FailureCause::kOther;
};

// Made in static storage and never destroyed: files are still closed while the program ends,
// by exit handlers and the destructors of static file objects.
FileSystem& HostFiles() {
  // Placement new into static bytes takes no heap memory, and the static pointer has no destructor
  // to run at exit.
  alignas(HostFileSystem) static unsigned char storage[sizeof(HostFileSystem)];
  static FileSystem* host = new (storage) HostFileSystem;
  return *host;
}

FileSystem* installed_files = nullptr;  // nullptr: the host's

}  // namespace

FileSystem& Files() { return installed_files != nullptr ? *installed_files : HostFiles(); }

// Only the pointer is kept: the object remains the caller's and must outlive its use through
// Files().
void InstallFileSystem(FileSystem* files) { installed_files = files; }

}  // namespace platform
