/*
 * Checks slot locks between real processes, because record locks of one process never conflict
 * with each other. SlotHolder starts a child that takes a slot and reports it through a pipe, and
 * the test then looks at the same file from its own process.
 */
#include "platform/files/slot_file.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/dos_error.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// A process that takes a slot of "SLOTS.DAT" (2 slots of 8 bytes), says which on a pipe, and
// keeps it until it is killed.
class SlotHolder {
 public:
  // Returns once the child has answered or ended, or after ten seconds, so a slot reported here is
  // already locked. slot_ is -1 when the child found none free, and stays -2 when no answer came.
  SlotHolder() {
    int answers[2];
    if (pipe(answers) != 0) return;
    pid_ = testing_support::StartChild([=] {
      close(answers[0]);
      SlotFile file;
      int slot = -1;
      if (file.Open("SLOTS.DAT", 8, 2) != kDosOk || file.Take(0, slot) != kDosOk) return 1;
      const char taken = static_cast<char>('0' + slot + 1);  // '0' for none
      if (write(answers[1], &taken, 1) != 1) return 1;
      pause();
      return 0;
    });
    // With the parent's copy of the write end closed, a child that ends early closes the pipe and
    // the poll returns at once.
    close(answers[1]);
    pollfd waiting{answers[0], POLLIN, 0};
    char taken = '?';
    if (poll(&waiting, 1, 10000) == 1 && read(answers[0], &taken, 1) == 1) slot_ = taken - '0' - 1;
    close(answers[0]);
  }
  ~SlotHolder() { End(); }
  void End() {
    if (pid_ <= 0) return;
    testing_support::KillChild(pid_);
    testing_support::WaitChild(pid_);
    pid_ = -1;
  }
  int pid() const { return pid_; }
  int slot() const { return slot_; }

 private:
  int pid_ = -1;
  int slot_ = -2;
};

TEST(SlotFileTest, TheFileIsMadeAsTheUmaskSaysSoThatAGroupsNodesShareIt) {
  testing_support::TempDir dir;
  const mode_t mask = umask(002);
  SlotFile file;
  const int opened = file.Open("SLOTS.DAT", 8, 2);
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(mask);
  ASSERT_EQ(opened, kDosOk);
  struct stat info;
  ASSERT_EQ(stat("SLOTS.DAT", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0664);
}

TEST(SlotFileTest, EachProcessTakesAFreeSlotAndAnEndedOnesSlotIsFreeAgain) {
  testing_support::TempDir dir;
  SlotHolder first;
  SlotHolder second;
  ASSERT_EQ(first.slot(), 0);
  ASSERT_EQ(second.slot(), 1) << "a held slot was taken again";

  SlotFile file;
  // The name in small letters reaches the file the children opened in capitals, as the held slots
  // below show.
  ASSERT_EQ(file.Open("slots.dat", 8, 2), kDosOk);
  int slot = 5;
  ASSERT_EQ(file.Take(1, slot), kDosOk);
  EXPECT_EQ(slot, -1) << "every slot is held";
  int pid = 0;
  ASSERT_EQ(file.HolderOf(0, pid), kDosOk);
  EXPECT_EQ(pid, first.pid());
  ASSERT_EQ(file.HolderOf(1, pid), kDosOk);
  EXPECT_EQ(pid, second.pid());

  first.End();
  ASSERT_EQ(file.HolderOf(0, pid), kDosOk);
  EXPECT_EQ(pid, 0) << "the ended process still holds its slot";
  ASSERT_EQ(file.Take(1, slot), kDosOk);
  EXPECT_EQ(slot, 0);
  ASSERT_EQ(file.HolderOf(0, pid), kDosOk);
  EXPECT_EQ(pid, 0) << "this process's own slot is not another's";
}

}  // namespace
}  // namespace platform
