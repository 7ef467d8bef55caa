#include "tests/support/fake_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/dos_file.h"
#include "tests/support/temp_dir.h"

namespace testing_support {
namespace {

using namespace platform;

// One scenario of the DOS file operations, told as a transcript of what each step gave. Run on
// the host (in a fresh directory) and on the fake, the transcripts must agree: a fake that answers
// otherwise than the host would let the tests built on it pass for the wrong reason.
struct Setup {
  // Only the laying out of files differs between the two runs; the steps in Transcript are the
  // same code for both.
  std::function<void(const std::string&, const std::string&)> put;
  std::function<void(const std::string&)> make_directory;
};

// Puts error and text into one entry, such as "0:one", so a wrong code shows up even when the text
// is right.
std::string Line(TextFile& file) {
  String line;
  int error = file.ReadLine(line);
  return std::to_string(error) + ":" + std::string(line.view());
}

std::vector<std::string> Transcript(const Setup& setup) {
  // 100 bytes make two records of 40 with 20 left over, so the record steps below meet a file that
  // ends inside a record.
  setup.put("USER.DAT", std::string(100, 'u'));
  setup.put("both.txt", "lower");
  setup.put("BOTH.TXT", "upper");
  // \x1A is the DOS end-of-text mark. The line appended later must take its place, or "two" could
  // not be read back as the second line.
  setup.put("log.txt", "one\r\n\x1A" "junk");
  setup.put("ro.sys", "read only");
  setup.make_directory("Nodes");
  setup.make_directory("Nodes/Node1");
  // The last line has no line end, so reading the number also runs into the end of the file.
  setup.put("Nodes/Node1/DOOR.SYS", "COM1:\r\n9600");

  std::vector<std::string> out;
  auto note = [&out](const std::string& what, int value) { out.push_back(what + "=" + std::to_string(value)); };
  TextFile text;
  note("open case", text.OpenRead("nodes\\node1\\door.sys"));
  out.push_back(Line(text));
  std::int32_t number = 0;
  note("number", text.ReadNumber(number));
  note("value", number);
  note("eof", text.Eof());
  note("first in byte order", text.OpenRead("Both.Txt"));
  out.push_back(Line(text));
  note("missing", text.OpenRead("none.txt"));
  note("missing directory", text.OpenRead("nodir\\none.txt"));
  note("directory", text.OpenRead("nodes"));
  note("append", text.Append("LOG.TXT"));
  note("appended", text.WriteLine("two"));
  note("close", text.Close());
  note("create in missing directory", text.Create("nodir\\x.txt"));

  RecordFile records;
  std::uint8_t record[40] = {};
  note("records", records.Open("user.dat", 40, RecordFile::Mode::kReadWrite));
  note("count", records.RecordCount());
  note("seek", records.Seek(2));
  note("read past the end", records.Read(record));
  note("write at the end", records.Write(record));
  note("count after", records.RecordCount());
  note("close records", records.Close());

  note("read-write user", DosFileReadWrite("user.dat"));
  note("read-write read-only", DosFileReadWrite("ro.sys"));
  note("exists directory", DosFileExists("nodes"));
  constexpr std::string_view kUser[] = {"USER.DAT"};
  constexpr std::string_view kNew[] = {"NEW.TXT"};
  note("same entry", SameDosEntryAsAny("nodes\\..\\User.Dat", kUser));
  note("same entry to be made", SameDosEntryAsAny("NODES\\..\\new.txt", kNew));
  note("rename over", RenameDosFile("log.txt", "user.dat"));
  note("rename missing", RenameDosFile("none.txt", "x.txt"));
  note("rename", RenameDosFile("log.txt", "nodes\\log.txt"));
  // Unlike the plain rename tried above, this may take a name in use. From here user.dat holds the
  // text of log.txt, read back below as "one" and "two".
  note("replace", ReplaceDosFile("nodes\\log.txt", "user.dat"));
  note("replace into missing directory", ReplaceDosFile("both.txt", "nodir\\x"));
  note("delete", DeleteDosFile("BOTH.TXT"));
  // Names match without regard to case, so with "BOTH.TXT" gone this one removes "both.txt".
  note("delete again", DeleteDosFile("BOTH.TXT"));
  note("delete directory", DeleteDosFile("nodes"));
  note("delete in missing directory", DeleteDosFile("nodir\\x"));
  note("open replaced", text.OpenRead("user.dat"));
  out.push_back(Line(text));
  out.push_back(Line(text));
  note("eof replaced", text.Eof());
  text.Close();
  std::uint8_t bytes[3] = {};
  note("bytes", ReadFileBytes("nodes\\node1\\door.sys", 2, bytes, 3));
  out.push_back(std::string(reinterpret_cast<const char*>(bytes), 3));
  // The file is 11 bytes long, so 3 bytes from offset 10 run past its end.
  note("bytes past the end", ReadFileBytes("nodes\\node1\\door.sys", 10, bytes, 3));
  note("put over", RenameOverDosFile("nodes\\node1\\door.sys", "user.dat"));
  note("source gone", DosFileExists("nodes\\node1\\door.sys"));
  note("put over itself", RenameOverDosFile("user.dat", "USER.DAT"));
  note("open put over", text.OpenRead("user.dat"));
  out.push_back(Line(text));
  text.Close();

  // The exclusive create and the making of folders, on host paths.
  int handle = -1;
  note("create new", Files().Open("flag.bsy", OpenMode::kCreateNew, handle));
  const std::uint8_t flag[] = {'b', 's', 'y'};
  // Skipped when the create failed; the transcript then lacks a line and the comparison shows it.
  if (handle >= 0) note("write new", Files().Write(handle, -1, flag, sizeof flag));
  if (handle >= 0) Files().Close(handle);
  note("create new again", Files().Open("flag.bsy", OpenMode::kCreateNew, handle));
  note("create new over a directory", Files().Open("Nodes", OpenMode::kCreateNew, handle));
  note("create new in a missing directory", Files().Open("nodir/flag.bsy", OpenMode::kCreateNew, handle));
  note("make directory", Files().MakeDirectory("Nodes/made"));
  note("make it again", Files().MakeDirectory("Nodes/made"));
  note("made", static_cast<int>(Files().Look("Nodes/made", false).kind));
  note("make over a file", Files().MakeDirectory("flag.bsy"));
  note("make in a missing directory", Files().MakeDirectory("nodir/sub"));
  return out;
}

TEST(FakeFileSystemTest, AnswersAsTheHostDoes) {
  std::vector<std::string> host;
  {
    TempDir dir;
    host = Transcript({[](const std::string& name, const std::string& bytes) {
                         WriteHostFile(name, bytes);
                         // No write bit for anybody: refused to root as well.
                         if (name == "ro.sys") {
                           std::filesystem::permissions(name, std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::group_read |
                                                                  std::filesystem::perms::others_read);
                         }
                       },
                       MakeHostDirectory});
  }
  // Built only now, because its constructor redirects the file operations to memory; the host's
  // transcript has to be complete by then.
  FakeFileSystem fake;
  std::vector<std::string> in_memory = Transcript(
      {[&fake](const std::string& name, const std::string& bytes) {
         fake.Put(name, bytes);
         if (name == "ro.sys") fake.SetReadOnly(name);
       },
       [&fake](const std::string& name) { fake.AddDirectory(name); }});
  EXPECT_EQ(in_memory, host);
  // A few steps that must read as they do, whatever both say.
  EXPECT_NE(std::find(host.begin(), host.end(), "0:upper"), host.end());  // "BOTH.TXT" sorts first
  EXPECT_NE(std::find(host.begin(), host.end(), "0:one"), host.end());
  EXPECT_NE(std::find(host.begin(), host.end(), "0:two"), host.end());
  // 5 is the DOS code for access denied: a plain rename does not replace an existing file.
  EXPECT_NE(std::find(host.begin(), host.end(), "rename over=5"), host.end());
  // DOOR.SYS was the last file put over this name, and putting user.dat over itself left the
  // contents alone.
  EXPECT_EQ(fake.Get("USER.DAT"), "COM1:\r\n9600");
  EXPECT_EQ(fake.Logged("exchange").size(), 1u) << "the put over a file swaps them";
  EXPECT_FALSE(fake.Has("both.txt"));
  EXPECT_NE(std::find(host.begin(), host.end(), "create new again=5"), host.end());
  EXPECT_NE(std::find(host.begin(), host.end(), "make it again=0"), host.end());
  EXPECT_EQ(fake.Get("flag.bsy"), "bsy") << "written once, by the exclusive create";
}

// The faults land where they are set, and what was done is recorded in order.
TEST(FakeFileSystemTest, InjectsFaultsAndRecords) {
  FakeFileSystem fake;
  fake.Put("old.dat", "old");

  TextFile text;
  ASSERT_EQ(text.Create("new.dat"), kDosOk);
  fake.FailWrite(fake.writes() + 2);
  std::string block(4096, 'x');
  EXPECT_EQ(text.Write(block), kDosOk);  // fills the buffer
  EXPECT_EQ(text.Write(block), kDosOk);  // first write: the first block
  EXPECT_EQ(text.Write(block), kDosDiskWrite);  // second write: injected
  EXPECT_EQ(fake.LastCause(), platform::FailureCause::kOther);
  text.Close();
  // The half-written file was emptied and removed again.
  EXPECT_EQ(fake.Logged("truncate new.dat"), std::vector<std::string>{"truncate new.dat 0"});
  EXPECT_EQ(fake.Get("new.dat"), "<missing>");

  fake.ClearFaults();
  fake.SetFreeBytes(10);
  ASSERT_EQ(text.Create("full.dat"), kDosOk);
  EXPECT_EQ(text.Write("0123456789abc"), kDosOk);
  fake.log.clear();
  EXPECT_EQ(text.Close(), kDosDiskWrite);
  EXPECT_EQ(fake.LastCause(), platform::FailureCause::kDiskFull);
  // What fitted was written, and taken back.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"write full.dat 13 failed", "truncate full.dat 0", "remove full.dat"}));
  EXPECT_EQ(fake.Get("full.dat"), "<missing>");
  fake.Put("new.dat", std::string(4096, 'x'));

  fake.ClearFaults();
  fake.FailSync("new.dat");
  EXPECT_EQ(ReplaceDosFile("new.dat", "old.dat"), kDosDiskWrite);
  EXPECT_EQ(fake.Get("old.dat"), "old");
  fake.ClearFaults();
  fake.FailRename("old.dat", kDosAccessDenied);
  EXPECT_EQ(ReplaceDosFile("new.dat", "old.dat"), kDosAccessDenied);
  EXPECT_EQ(fake.Get("old.dat"), "old");
  fake.ClearFaults();
  fake.FailOpen("old.dat", kDosAccessDenied, 2);
  EXPECT_TRUE(DosFileReadWrite("old.dat"));  // the first open
  EXPECT_EQ(text.OpenRead("old.dat"), kDosAccessDenied);
  EXPECT_FALSE(DosFileReadWrite("old.dat"));
  fake.ClearFaults();
  fake.log.clear();
  EXPECT_EQ(ReplaceDosFile("new.dat", "old.dat"), kDosOk);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"open new.dat read", "sync new.dat",
                                                "rename new.dat old.dat", "syncdir ."}));
}

// Each step that changes the disk or waits for it is counted, and the one set fails.
TEST(FakeFileSystemTest, FailsTheStepItIsToldTo) {
  FakeFileSystem fake;
  fake.Put("old.dat", "old");
  const int start = fake.steps();
  TextFile text;
  ASSERT_EQ(text.Create("new.dat"), kDosOk);  // step 1
  ASSERT_EQ(text.Write("new"), kDosOk);
  ASSERT_EQ(text.Close(), kDosOk);                          // step 2: the write
  ASSERT_EQ(ReplaceDosFile("new.dat", "old.dat"), kDosOk);  // steps 3-5: sync, rename, syncdir
  EXPECT_EQ(fake.steps() - start, 5);

  const std::pair<int, const char*> kFailing[] = {{1, "open new.dat create failed"},
                                                  {2, "write new.dat 3 failed"},
                                                  {3, "sync new.dat failed"},
                                                  {4, "rename new.dat old.dat failed"},
                                                  {5, "syncdir . failed"}};
  for (const auto& [step, logged] : kFailing) {
    SCOPED_TRACE(logged);
    FakeFileSystem files;
    files.Put("old.dat", "old");
    files.FailStep(files.steps() + step);
    TextFile file;
    int error = file.Create("new.dat");
    if (error == kDosOk) error = file.Write("new");
    if (error == kDosOk) error = file.Close();
    if (error == kDosOk) error = ReplaceDosFile("new.dat", "old.dat");
    EXPECT_EQ(error, kDosDiskWrite);
    EXPECT_EQ(files.Logged(std::string(logged).substr(0, 5)).back(), logged);
  }
}

// A new file `name` holding "new", written and closed, not synced.
void WriteNewFile(const char* name) {
  TextFile text;
  ASSERT_EQ(text.Create(name), kDosOk);
  ASSERT_EQ(text.Write("new"), kDosOk);
  ASSERT_EQ(text.Close(), kDosOk);
}

// A file put in place after its sync, one put in place without a sync after it, and one written
// in place: what each power loss leaves of them.
TEST(FakeFileSystemTest, APowerLossLeavesWhatReachedTheDisk) {
  struct Case {
    FakeFileSystem::Lost lost;
    const char* unsynced;   // renamed over its old copy after the last directory sync
    const char* in_place;   // an existing file rewritten in place, not synced
    const char* temporary;  // the unsynced file's temporary name, removed after the last sync
  };
  const Case cases[] = {
      {FakeFileSystem::Lost::kUnsynced, "old", "old", ""},
      {FakeFileSystem::Lost::kUnsyncedData, "", "old", "<missing>"},
      {FakeFileSystem::Lost::kUnsyncedEntries, "old", "new", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.lost));
    FakeFileSystem fake;
    for (const char* name : {"unsynced.dat", "replaced.dat", "inplace.dat"}) fake.Put(name, "old");
    for (const char* name : {"unsynced.tmp", "replaced.tmp"}) WriteNewFile(name);
    // Its directory sync brings both temporary names to the disk, not their data.
    ASSERT_EQ(ReplaceDosFile("replaced.tmp", "replaced.dat"), kDosOk);
    ASSERT_EQ(RenameOverDosFile("unsynced.tmp", "unsynced.dat"), kDosOk);
    ASSERT_EQ(fake.Logged("exchange").size(), 1u);
    RecordFile records;
    ASSERT_EQ(records.Open("inplace.dat", 3, RecordFile::Mode::kReadWrite), kDosOk);
    ASSERT_EQ(records.Write(reinterpret_cast<const std::uint8_t*>("new")), kDosOk);
    records.Close();

    fake.PowerLoss(c.lost);
    EXPECT_EQ(fake.Get("replaced.dat"), "new");
    EXPECT_FALSE(fake.Has("replaced.tmp"));
    EXPECT_EQ(fake.Get("unsynced.dat"), c.unsynced);
    EXPECT_EQ(fake.Get("inplace.dat"), c.in_place);
    EXPECT_EQ(fake.Get("unsynced.tmp"), c.temporary);
    // What is left is on the disk now: a second power loss changes nothing.
    fake.PowerLoss(FakeFileSystem::Lost::kUnsynced);
    EXPECT_EQ(fake.Get("unsynced.dat"), c.unsynced);
    EXPECT_EQ(fake.Get("inplace.dat"), c.in_place);
    EXPECT_EQ(fake.Get("unsynced.tmp"), c.temporary);
  }
}

// The record tells a file put in place after its sync from one put in place before it, and
// names each call's file; a crash fails its step and every later one, until the faults clear.
TEST(FakeFileSystemTest, RecordsWhatEachCallFoundAndCrashesFromAStepOn) {
  FakeFileSystem fake;
  fake.Put("synced.dat", "old");
  fake.Put("unsynced.dat", "old");
  for (const char* name : {"synced.tmp", "unsynced.tmp"}) WriteNewFile(name);
  ASSERT_EQ(ReplaceDosFile("synced.tmp", "synced.dat"), kDosOk);
  ASSERT_EQ(RenameOverDosFile("unsynced.tmp", "unsynced.dat"), kDosOk);
  EXPECT_EQ(fake.PutInPlaceUnsynced(), std::vector<std::string>{"unsynced.dat"});
  std::vector<std::string> on_synced;
  for (const FakeFileSystem::Call& call : fake.CallsOn("./synced.dat")) {
    on_synced.push_back(call.path + ">" + call.target + (call.synced_data ? " synced" : ""));
  }
  EXPECT_EQ(on_synced, std::vector<std::string>{"synced.tmp>synced.dat synced"});
  using Operation = FakeFileSystem::Operation;
  std::vector<Operation> on_temporary;
  for (const FakeFileSystem::Call& call : fake.CallsOn("synced.tmp")) {
    on_temporary.push_back(call.operation);
  }
  EXPECT_EQ(on_temporary, (std::vector<Operation>{Operation::kOpen, Operation::kWrite,
                                                  Operation::kOpen, Operation::kSync,
                                                  Operation::kRename}));
  EXPECT_EQ(fake.CallsOn("synced.tmp")[1].size, 3);

  // What each power loss would leave, asked without one.
  EXPECT_EQ(fake.OnDisk("unsynced.dat", FakeFileSystem::Lost::kUnsynced), "old");
  EXPECT_EQ(fake.OnDisk("unsynced.dat", FakeFileSystem::Lost::kUnsyncedData), "");
  // Its new name is not on the disk, and the old file still goes by it.
  EXPECT_EQ(fake.OnDisk("unsynced.dat", FakeFileSystem::Lost::kUnsyncedEntries), "old");
  EXPECT_EQ(fake.OnDisk("unsynced.tmp", FakeFileSystem::Lost::kUnsyncedEntries), "new");
  EXPECT_EQ(fake.OnDisk("synced.dat"), "new");
  EXPECT_EQ(fake.OnDisk("none.dat"), "<missing>");
  EXPECT_EQ(fake.Get("unsynced.dat"), "new") << "nothing was lost";

  fake.FailStepsFrom(fake.steps() + 2);
  TextFile text;
  EXPECT_EQ(text.Create("later.dat"), kDosOk);
  EXPECT_EQ(text.Write("x"), kDosOk);
  EXPECT_EQ(text.Close(), kDosDiskWrite);  // the write, at the close
  EXPECT_EQ(ReplaceDosFile("later.dat", "synced.dat"), kDosDiskWrite);
  EXPECT_EQ(text.Create("after.dat"), kDosDiskWrite);
  fake.ClearFaults();
  EXPECT_EQ(text.Create("after.dat"), kDosOk);
}

}  // namespace
}  // namespace testing_support
