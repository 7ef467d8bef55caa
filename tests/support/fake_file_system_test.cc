/*
 * Holds the fake file system to the answers of the host's. Transcript performs a fixed series of
 * DOS file operations and notes each result as text; the first test runs it on the host, then on
 * the fake, and wants equal lists. The second test sets faults one after another and looks at the
 * errors, the contents left behind and the log. Which file system the operations reach depends on
 * whether a fake is installed, so the order of the two runs matters.
 */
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
  // Write numbers run from the fake's start, so the writes already made are added to reach the
  // second one from here.
  fake.FailWrite(fake.writes() + 2);
  std::string block(4096, 'x');
  EXPECT_EQ(text.Write(block), kDosOk);  // fills the buffer
  EXPECT_EQ(text.Write(block), kDosOk);  // first write: the first block
  EXPECT_EQ(text.Write(block), kDosDiskWrite);  // second write: injected
  text.Close();
  // The injected write stored nothing, and Close did not add what was still waiting in the buffer.
  EXPECT_EQ(fake.Get("new.dat").size(), 4096u);

  fake.ClearFaults();
  fake.SetFreeBytes(10);
  ASSERT_EQ(text.Create("full.dat"), kDosOk);
  // The 13 characters fit in the buffer, so the full disk is noticed only when Close writes them
  // out.
  EXPECT_EQ(text.Write("0123456789abc"), kDosOk);
  EXPECT_EQ(text.Close(), kDosDiskWrite);
  EXPECT_EQ(fake.Get("full.dat"), "0123456789");  // what fitted

  fake.ClearFaults();
  fake.FailSync("new.dat");
  // The new file is synced before it takes the old name, so a failing sync leaves the old contents
  // in place.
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
  // The fault does not wear off: once the second open has failed, later ones fail too.
  EXPECT_FALSE(DosFileReadWrite("old.dat"));
  fake.ClearFaults();
  // Drops the entries of the steps above, so that the whole log can be compared.
  fake.log.clear();
  EXPECT_EQ(ReplaceDosFile("new.dat", "old.dat"), kDosOk);
  // The order matters: syncing the data before the rename and the directory after it means a crash
  // finds either the old file or the complete new one under the name.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"open new.dat read", "sync new.dat",
                                                "rename new.dat old.dat", "syncdir ."}));
}

}  // namespace
}  // namespace testing_support
