/*
 * Turns slot operations into fcntl record locks that do not wait, and into reads and writes at
 * fixed positions, all on one descriptor. The slots lie end to end from byte 0 and the seize bytes
 * follow the last slot; a lock may cover bytes past the end of the file, so the seize bytes need
 * not exist. Take and LetGo record the slot held in taken_, but Seize records nothing, so its
 * caller must pair it with Unseize or Close.
 */
#include "platform/files/slot_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "platform/files/host_file.h"

namespace platform {

namespace {

// A record lock's description of the bytes of one slot.
struct flock SlotRange(int slot, std::size_t slot_size, short type) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(slot) * static_cast<off_t>(slot_size);
  range.l_len = static_cast<off_t>(slot_size);
  return range;
}

// The byte that seizes `slot`, one of a row after the `slots` slots.
struct flock SeizeRange(int slots, std::size_t slot_size, int slot, short type) {
  // With 2 slots of 8 bytes the row starts at byte 16, so slot 1 is seized through byte 17.
  struct flock range = SlotRange(slots, slot_size, type);
  range.l_start += slot;
  range.l_len = 1;
  return range;
}

}  // namespace

SlotFile::~SlotFile() { Close(); }

void SlotFile::Close() {
  LetGo();
  // Closing also drops any seize bytes this process still has locked.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int SlotFile::Open(std::string_view dos_name, std::size_t slot_size, int slots) {
  if (fd_ >= 0) return kDosOk;
  if (slot_size == 0 || slots <= 0) return kDosInvalidHandle;
  char path[kHostPathMax];
  if (!ResolveDosName(dos_name, path)) return kDosPathNotFound;
  int fd;
  FailureCause cause;
  const int error = OpenHostFile(path, O_RDWR | O_CREAT, fd, cause);
  // With O_CREAT a missing entry can only be a missing directory: path not found.
  if (error != kDosOk) return error == kDosFileNotFound ? kDosPathNotFound : error;
  fd_ = fd;
  slot_size_ = slot_size;
  slots_ = slots;
  return kDosOk;
}

int SlotFile::Take(int first, int& slot) {
  LetGo();
  slot = -1;
  if (fd_ < 0) return kDosInvalidHandle;
  for (int step = 0; step < slots_; ++step) {
    // The remainder of a negative `first` is negative, so slots_ is added before the second
    // remainder: -1 with 2 slots starts at slot 1, then tries 0.
    const int candidate = ((first % slots_) + slots_ + step) % slots_;
    struct flock range = SlotRange(candidate, slot_size_, F_WRLCK);
    int result;
    do {
      result = fcntl(fd_, F_SETLK, &range);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
      taken_ = slot = candidate;
      return kDosOk;
    }
    // Either code can mean that another process holds the lock, so the search goes on; any other
    // error ends it.
    if (errno != EACCES && errno != EAGAIN) return DosErrorFromErrno(errno);
  }
  // Finding every slot held is not an error, so the caller must look at `slot` as well as the
  // result.
  return kDosOk;
}

void SlotFile::LetGo() {
  if (taken_ < 0) return;
  struct flock range = SlotRange(taken_, slot_size_, F_UNLCK);
  fcntl(fd_, F_SETLK, &range);
  taken_ = -1;
}

int SlotFile::HolderOf(int slot, int& pid) const {
  pid = 0;
  if (fd_ < 0) return kDosInvalidHandle;
  // F_GETLK asks whether this write lock could be placed. The kernel overwrites `range` with a
  // lock that stands in the way, or sets its type to F_UNLCK. A process's own locks never conflict
  // with its request.
  struct flock range = SlotRange(slot, slot_size_, F_WRLCK);
  if (fcntl(fd_, F_GETLK, &range) != 0) return DosErrorFromErrno(errno);
  if (range.l_type != F_UNLCK) pid = range.l_pid;
  return kDosOk;
}

int SlotFile::Seize(int slot, bool& seized) {
  seized = false;
  if (fd_ < 0 || slot < 0 || slot >= slots_) return kDosInvalidHandle;
  struct flock range = SeizeRange(slots_, slot_size_, slot, F_WRLCK);
  int result;
  do {
    result = fcntl(fd_, F_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    seized = true;
    return kDosOk;
  }
  return errno == EACCES || errno == EAGAIN ? kDosOk : DosErrorFromErrno(errno);
}

void SlotFile::Unseize(int slot) {
  if (fd_ < 0) return;
  struct flock range = SeizeRange(slots_, slot_size_, slot < 0 ? 0 : slot, F_UNLCK);
  // Widens the range from the first seize byte to the whole row.
  if (slot < 0) range.l_len = slots_;
  fcntl(fd_, F_SETLK, &range);
}

int SlotFile::ReadAll(std::uint8_t* out) const {
  if (fd_ < 0) return kDosInvalidHandle;
  const std::size_t size = slot_size_ * static_cast<std::size_t>(slots_);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd_, out + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return DosErrorFromErrno(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  // A file of 10 bytes read as 2 slots of 8 leaves the last 6 bytes to be cleared here; a new,
  // empty file gives all zeros.
  std::memset(out + done, 0, size - done);
  return kDosOk;
}

int SlotFile::Write(int slot, std::size_t offset, const std::uint8_t* bytes, std::size_t size) const {
  if (fd_ < 0 || slot < 0 || slot >= slots_ || offset + size > slot_size_) return kDosInvalidHandle;
  off_t at = static_cast<off_t>(slot) * static_cast<off_t>(slot_size_) + static_cast<off_t>(offset);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = pwrite(fd_, bytes + done, size - done, at + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    // A write that takes no bytes is reported as a full disk, since trying again could loop
    // forever.
    if (put <= 0) return DosErrorFromErrno(put < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(put);
  }
  return kDosOk;
}

}  // namespace platform
