// The files under dos_file.h's operations: open, read, write, sync, rename, remove and the
// directory lookup, on host paths that the DOS names were already turned into. Failures are DOS
// error numbers. The host's implementation is installed unless a test installs another (the
// in-memory fake of tests/support/fake_file_system.h); it allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A file is written only when it is a regular file without another name: every mode but kRead
// refuses anything else at the name (a symbolic link, dangling or not, a FIFO, a device, a hard
// link to a file elsewhere) with kDosAccessDenied and the cause kNotOwnFile, before anything is
// written, except a link for kCreate. A file made gets mode 0666 less the umask.
enum class OpenMode {
  kRead,       // an existing file, for reading
  kReadWrite,  // an existing file, for reading and writing
  // Created, or emptied when it exists; for writing. A symbolic or hard link at the name is
  // removed (never what it leads to) and the new file made in its place; a FIFO or a device is
  // refused as above.
  kCreate,
  kAppend,     // created when missing; for reading and writing, every write at the end
  kCreateNew,  // created for writing; kDosAccessDenied when the entry exists (an exclusive create)
};

// What a failure was, where its DOS error does not tell: a full disk and a failing one are both
// kDosDiskWrite, a refused open and a link planted in a file's place both kDosAccessDenied.
enum class FailureCause {
  kOther,
  kDiskFull,    // no room left on the disk (or the user's quota)
  kNotOwnFile,  // the name holds something other than a regular file without another name
};

enum class EntryKind { kMissing, kFile, kDirectory, kOther };

struct EntryInfo {
  EntryKind kind = EntryKind::kMissing;
  bool writable = false;  // some write permission bit is set (none set plays DOS read-only)
  bool open_to_others = false;  // others than its owner and group may read or write it
  // Together they tell one entry from another, however it is reached.
  std::uint64_t device = 0;
  std::uint64_t node = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens `path`; on success `handle` is 0 or more, else -1. A directory is refused with
  // kDosAccessDenied; a missing file is kDosFileNotFound, a missing directory on the way
  // kDosPathNotFound.
  virtual int Open(const char* path, OpenMode mode, int& handle) = 0;
  // Up to `size` bytes at byte `offset`, or at the handle's position when `offset` is negative
  // (the position then moves on). `got` is 0 at the end of the file.
  virtual int Read(int handle, std::int64_t offset, std::uint8_t* data, std::size_t size,
                   std::size_t& got) = 0;
  // All `size` bytes at byte `offset`, or at the handle's position when `offset` is negative
  // (kAppend: always at the end). On failure some of the bytes may have been written.
  virtual int Write(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t size) = 0;
  // The length of a regular file; 0 for anything else (a device).
  virtual int Size(int handle, std::int64_t& size) = 0;
  virtual int Truncate(int handle, std::int64_t size) = 0;
  // The file's data reaches the disk.
  virtual int Sync(int handle) = 0;
  // The handle is given up even when closing reports a failure.
  virtual int Close(int handle) = 0;

  // `replace` false: kDosAccessDenied when `to` exists. Across file systems kDosNotSameDevice.
  // The source missing is kDosFileNotFound (kDosPathNotFound when its directory is).
  virtual int Rename(const char* from, const char* to, bool replace) = 0;
  // Swaps two existing entries in one step: each name then leads to what the other did. Any
  // failure (a file system that cannot swap among them) leaves both as they were.
  virtual int Exchange(const char* first, const char* second) = 0;
  // The directory's entries (a rename or a new file in it) reach the disk.
  virtual int SyncDirectory(const char* path) = 0;
  virtual int Remove(const char* path) = 0;
  // Makes the directory `path` (its parent must exist). Ok when a directory is there already;
  // kDosAccessDenied when something else is.
  virtual int MakeDirectory(const char* path) = 0;

  // Whether this process may make, rename and remove entries in the directory `path`: it exists,
  // its permissions let this user write and search it, and its file system is not read-only.
  virtual bool MayWriteIn(const char* path) = 0;

  // The cause of the last failure a call returned: read right after the call, since the next
  // call that fails sets it again.
  virtual FailureCause LastCause() const = 0;

  // What `path` names; with `follow_links` false a symbolic link is looked at itself.
  virtual EntryInfo Look(const char* path, bool follow_links) = 0;
  // Calls `visit(context, name)` for every entry of the directory, "." and ".." included, in the
  // directory's own order. False when the directory cannot be read.
  virtual bool ListDirectory(const char* path, void (*visit)(void* context, const char* name),
                             void* context) = 0;
};

// The installed file system (the host's unless a test installed another).
FileSystem& Files();
void InstallFileSystem(FileSystem* files);  // nullptr puts the host's back

}  // namespace platform
