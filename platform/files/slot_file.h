// A small file of fixed-size slots that several processes share, each slot taken by one process
// at a time through a record lock on its bytes. The kernel lets go of a process's slot when the
// process ends in any way, so a slot whose holder died is seen as free at once: what it holds
// can be told from a live offer by asking who holds it.
//
// The file is opened once per object and kept open: record locks belong to the process and are
// dropped when it closes any descriptor of the file, so nothing else in the program may open it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class SlotFile {
 public:
  SlotFile() = default;
  ~SlotFile();  // lets go of the slot and closes
  SlotFile(const SlotFile&) = delete;
  SlotFile& operator=(const SlotFile&) = delete;

  // Opens the file named by the DOS name `dos_name` (created when missing, mode 0666 less the
  // umask; a link or anything but a regular file of one name there is refused with
  // kDosAccessDenied, as host_file.h says) as `slots` slots of `slot_size` bytes each. Programs
  // the door runs do not inherit it. Returns a DosError; opening an open file again does nothing.
  int Open(std::string_view dos_name, std::size_t slot_size, int slots);
  bool is_open() const { return fd_ >= 0; }
  void Close();  // lets go of the slot first

  // Takes a free slot without waiting, trying from `first` round the file: `slot` is its index,
  // or -1 when every slot is held by another process. A slot already taken is let go first.
  int Take(int first, int& slot);
  // Lets go of the slot taken (nothing without one).
  void LetGo();
  int taken() const { return taken_; }

  // The process that holds `slot`: its ID, or 0 when no other process holds it (this process's
  // own slot included).
  int HolderOf(int slot, int& pid) const;

  // Seizing: each slot has a byte of its own after the slots, a second lock that a process takes
  // to hand what a slot holds from one process to another without a race: the process that
  // takes a slot's offer seizes it first, and the slot's holder seizes its own slot before it
  // lets go of it, so that the offer is either taken or let go of, never both. Seizes the byte
  // of `slot` without waiting: `seized` false when another process has it.
  int Seize(int slot, bool& seized);
  // Lets go of the byte of `slot` (every slot's with -1).
  void Unseize(int slot);

  // Reads every slot into `out` (slots x slot_size bytes); slots past the end of a shorter file
  // read as zeros.
  int ReadAll(std::uint8_t* out) const;
  // Writes `size` bytes at `offset` inside `slot`.
  int Write(int slot, std::size_t offset, const std::uint8_t* bytes, std::size_t size) const;

 private:
  int fd_ = -1;
  std::size_t slot_size_ = 0;
  int slots_ = 0;
  int taken_ = -1;
};

}  // namespace platform
