// How every writer of the program meets the host: what stands in a file's place, the umask, a
// full disk and a directory it cannot write.
#include "platform/files/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/files/dos_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/slot_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using testing_support::ReadHostFile;
using testing_support::SmallDisk;
using testing_support::TempDir;
using testing_support::WriteHostFile;

// One way of the program to write a file, with the outcome it reports.
struct Writer {
  const char* name;
  std::function<int(const char* file)> write;
  bool replaces;  // makes its file afresh, so a link in its place is replaced by it
  bool makes;     // makes the file when it is missing
};

// Opens `file` as `open` does, writes to it and closes it: the first failure.
int WriteText(int (TextFile::*open)(std::string_view), const char* file) {
  TextFile text;
  int error = (text.*open)(file);
  if (error == kDosOk) error = text.WriteLine("mine");
  return error == kDosOk ? text.Close() : error;
}

int WriteRecord(bool create, const char* file) {
  RecordFile records;
  int error = create ? records.Create(file, 4) : records.Open(file, 4, RecordFile::Mode::kReadWrite);
  if (error == kDosOk) error = records.Write(reinterpret_cast<const std::uint8_t*>("mine"));
  return error == kDosOk ? records.Close() : error;
}

const Writer kWriters[] = {
    {"TextFile::Create", [](const char* file) { return WriteText(&TextFile::Create, file); }, true, true},
    {"RecordFile::Create", [](const char* file) { return WriteRecord(true, file); }, true, true},
    {"TextFile::Append", [](const char* file) { return WriteText(&TextFile::Append, file); }, false, true},
    {"RecordFile::Open read-write", [](const char* file) { return WriteRecord(false, file); }, false, false},
    {"FileLock::Acquire", [](const char* file) { return FileLock().Acquire(file); }, false, true},
    {"SlotFile",
     [](const char* file) {
       SlotFile slots;
       int error = slots.Open(file, 4, 2);
       return error == kDosOk ? slots.Write(0, 0, reinterpret_cast<const std::uint8_t*>("mine"), 4) : error;
     },
     false, true},
};

// Planted in the place of "game.dat", in a directory beside the victim's.
struct Planted {
  const char* name;
  void (*plant)(const std::string& victim);
  bool victim_exists;
  bool is_link;  // a symbolic or hard link, which a writer that makes its file afresh replaces
};

const Planted kPlanted[] = {
    {"a link to a file", [](const std::string& victim) { ASSERT_EQ(symlink(victim.c_str(), "game.dat"), 0); },
     true, true},
    {"a dangling link", [](const std::string& victim) { ASSERT_EQ(symlink(victim.c_str(), "game.dat"), 0); },
     false, true},
    {"a hard link", [](const std::string& victim) { ASSERT_EQ(link(victim.c_str(), "game.dat"), 0); }, true,
     true},
    {"a FIFO", [](const std::string&) { ASSERT_EQ(mkfifo("game.dat", 0666), 0); }, false, false},
};

TEST(HostFileTest, NoWriterWritesThroughWhatIsPlantedInItsFilesPlace) {
  TempDir victims;
  const std::string victim = victims.path() + "/victim.txt";
  for (const Writer& writer : kWriters) {
    for (const Planted& planted : kPlanted) {
      SCOPED_TRACE(std::string(writer.name) + ", " + planted.name);
      TempDir game;
      if (planted.victim_exists) WriteHostFile(victim, "the victim's own");
      planted.plant(victim);
      const int error = writer.write("game.dat");
      EXPECT_EQ(ReadHostFile(victim), planted.victim_exists ? "the victim's own" : "<missing>");
      struct stat info;
      ASSERT_EQ(lstat("game.dat", &info), 0);
      if (writer.replaces && planted.is_link) {
        // The turn goes on: the link is gone and the file is the writer's own.
        EXPECT_EQ(error, kDosOk);
        EXPECT_TRUE(S_ISREG(info.st_mode) && info.st_nlink == 1);
      } else {
        EXPECT_EQ(error, kDosAccessDenied);
        EXPECT_FALSE(S_ISREG(info.st_mode) && info.st_nlink == 1);
        if (std::string(writer.name) != "SlotFile") {
          EXPECT_EQ(LastFileFailure().cause, FailureCause::kNotOwnFile);
          EXPECT_STREQ(LastFileFailure().cause_text,
                       "\a\a\xFE game.dat is a link or not a plain file: it was not written.\r\n");
        }
      }
      unlink(victim.c_str());
    }
  }
}

// The lock and the slot file follow the umask as the data files do, so that the nodes of one
// group (umask 002) can all open what any of them made.
TEST(HostFileTest, EveryFileMadeFollowsTheUmask) {
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    TempDir game;
    const mode_t previous = umask(mask);
    for (const Writer& writer : kWriters) {
      if (!writer.makes) continue;
      SCOPED_TRACE(writer.name);
      unlink("made.dat");
      ASSERT_EQ(writer.write("made.dat"), kDosOk);
      struct stat info;
      ASSERT_EQ(stat("made.dat", &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
    umask(previous);
  }
}

// A write that finds the disk full leaves nothing half-written behind, so the room it took is
// free again, and the note says that the disk is full.
TEST(HostFileTest, AFullDiskLeavesNothingHalfWrittenAndSaysSo) {
  SmallDisk disk(64);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  TempDir previous;  // where the test comes back to
  ASSERT_EQ(chdir(disk.path().c_str()), 0);
  struct Back {
    const std::string& path;
    ~Back() {
      if (chdir(path.c_str()) != 0) ADD_FAILURE() << "cannot leave the small disk";
    }
  } back{previous.path()};
  const std::string block(4000, 'x');

  TextFile text;
  ASSERT_EQ(text.Create("big.txt"), kDosOk);
  int error = kDosOk;
  for (int i = 0; i < 40 && error == kDosOk; ++i) error = text.WriteLine(block);
  if (error == kDosOk) error = text.Close();
  EXPECT_EQ(error, kDosDiskWrite);
  EXPECT_EQ(LastFileFailure().cause, FailureCause::kDiskFull);
  EXPECT_STREQ(LastFileFailure().cause_text, "\a\a\xFE big.txt could not be written: the disk is full.\r\n");
  text.Close();
  EXPECT_EQ(ReadHostFile("big.txt"), "<missing>");

  // Appended lines and records added that do not fit are taken back to where they began.
  WriteHostFile("log.txt", "kept\r\n");
  WriteHostFile("bank.dat", "0123");
  ASSERT_EQ(text.Append("log.txt"), kDosOk);
  error = kDosOk;
  for (int i = 0; i < 40 && error == kDosOk; ++i) error = text.WriteLine(block);
  if (error == kDosOk) error = text.Close();
  EXPECT_EQ(error, kDosDiskWrite);
  text.Close();
  EXPECT_TRUE(ReadHostFile("log.txt") == "kept\r\n");
  RecordFile records;
  ASSERT_EQ(records.Open("bank.dat", 4, RecordFile::Mode::kReadWrite), kDosOk);
  static std::uint8_t many[100 * 1024];
  ASSERT_EQ(records.Seek(1), kDosOk);
  EXPECT_EQ(records.WriteRecords(many, sizeof many / 4), kDosDiskWrite);
  EXPECT_EQ(LastFileFailure().cause, FailureCause::kDiskFull);
  records.Close();
  EXPECT_EQ(ReadHostFile("bank.dat"), "0123");

  // The whole disk is free again for the next writer.
  ASSERT_EQ(text.Create("next.txt"), kDosOk);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(text.WriteLine(block), kDosOk);
  EXPECT_EQ(text.Close(), kDosOk);
}

TEST(HostFileTest, ADirectoryThisUserCannotWriteIsFound) {
  TempDir game;
  EXPECT_TRUE(DosDirectoryWritable(""));
  EXPECT_TRUE(DosDirectoryWritable(game.path()));
  EXPECT_FALSE(DosDirectoryWritable("missing"));
  WriteHostFile("file.dat", "");
  EXPECT_FALSE(DosDirectoryWritable("file.dat"));
  // Root writes whatever the permission bits say; a read-only file system stops it too.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(game.path().c_str(), 0555), 0);
    EXPECT_FALSE(DosDirectoryWritable(""));
    ASSERT_EQ(chmod(game.path().c_str(), 0755), 0);
    return;
  }
  SmallDisk disk(16);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  EXPECT_TRUE(DosDirectoryWritable(disk.path()));
  ASSERT_TRUE(disk.MakeReadOnly());
  EXPECT_FALSE(DosDirectoryWritable(disk.path()));
}

}  // namespace
}  // namespace platform
