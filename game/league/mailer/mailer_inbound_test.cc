/*
 * Checks arrival naming and claiming against the rules in the header, first on names alone, then
 * through ClaimArrivals. The claim tests share a visitor that records each work name it is given,
 * and compare that record with what is left in the folders. Two of them run on an in-memory file
 * system, where a rename can be made to fail. The last uses real folders and a forked child, since
 * both processes must see the same files.
 */
#include "game/league/mailer/mailer_inbound.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/process/process_identity.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FakeFileSystem;

TEST(ArrivalNameTest, OnlyOurExtensionsCountWithOrWithoutAClashSuffix) {
  struct Case {
    const char* name;
    ArrivalKind kind;
  };
  // The clash suffix is one dot and 1-9 digits: "x.qlb.123456789" passes, while ten digits, a
  // second suffix (".1.2"), an empty one or a letter give kNone.
  const Case cases[] = {
      {"1a2b3c4d.qlb", ArrivalKind::kBoardPacket},
      {"1A2B3C4D.QLB", ArrivalKind::kBoardPacket},
      {"1a2b3c4d.qls", ArrivalKind::kSnapshot},
      {"1a2b3c4d.QlS", ArrivalKind::kSnapshot},
      {"1a2b3c4d.qlb.1", ArrivalKind::kBoardPacket},
      {"1a2b3c4d.qls.23", ArrivalKind::kSnapshot},
      {"x.qlb.123456789", ArrivalKind::kBoardPacket},
      {"x.qlb.1234567890", ArrivalKind::kNone},
      {"x.qlb.1.2", ArrivalKind::kNone},
      {"x.qlb.", ArrivalKind::kNone},
      {"x.qlb.a", ArrivalKind::kNone},
      {".1a2b3c4d.qlb", ArrivalKind::kNone},
      {".1a2b3c4d.qlb.tmp", ArrivalKind::kNone},
      {"1a2b3c4d.qlb.dt", ArrivalKind::kNone},
      {"1a2b3c4d.hr", ArrivalKind::kNone},
      {"1a2b3c4d.qlw", ArrivalKind::kNone},
      {"1a2b3c4d.pkt", ArrivalKind::kNone},
      {"qlb", ArrivalKind::kNone},
      {".qlb", ArrivalKind::kNone},
      {".qlb.1", ArrivalKind::kNone},
      {"1a2b3c4dqlb", ArrivalKind::kNone},
      {"", ArrivalKind::kNone},
      {"..", ArrivalKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyArrival(c.name), c.kind) << c.name;
  // The length limit counts the extension: 60 + 4 = 64 is exactly kMaxArrivalName and still ours,
  // 61 + 4 = 65 is not.
  EXPECT_EQ(ClassifyArrival(std::string(60, 'a') + ".qlb"), ArrivalKind::kBoardPacket);
  EXPECT_EQ(ClassifyArrival(std::string(61, 'a') + ".qlb"), ArrivalKind::kNone) << "longer than any of ours";

  // Only the leading PID and count are cut off; a clash suffix belongs to the original name and
  // stays.
  EXPECT_EQ(OriginalArrivalName("123-4-1a2b3c4d.qlb.1"), "1a2b3c4d.qlb.1");
  EXPECT_EQ(OriginalArrivalName("1a2b3c4d.qlb"), "1a2b3c4d.qlb");
  // With "x" where the count should be, the name is not of the claimed form, so nothing is
  // stripped, not even the "123-".
  EXPECT_EQ(OriginalArrivalName("123-x-1a2b3c4d.qlb"), "123-x-1a2b3c4d.qlb");
}

// Visit is static because ClaimArrivals takes a plain function pointer; the object travels as the
// context. The name is copied into a string, as the view is valid only during the visit.
struct Visits {
  std::vector<std::string> names;
  static void Visit(void* context, std::string_view name) {
    static_cast<Visits*>(context)->names.emplace_back(name);
  }
};

TEST(ClaimTest, LeftoversComeFirstThenEachArrivalRenamedIntoTheWorkFolder) {
  FakeFileSystem files;
  // Each file holds its own name as content, so a claimed file can later be matched to the arrival
  // it came from.
  for (const char* name : {"a.qls", "B.QLS.1", "c.qlb", ".d.qls", "e.qls.dt", "f.hr"}) {
    files.Put(std::string("/in/") + name, name);
  }
  // The parent process is sure to be running and has a PID other than ours, so its leftover must
  // be passed over.
  const std::string running = std::to_string(getppid());
  files.Put("/game/league/work/999999999-3-old.qls", "left by a program that is gone");
  files.Put("/game/league/work/" + running + "-1-busy.qls", "a running claimer's");
  files.Put("/game/league/work/999999999-4-old.qlb", "another kind");
  Visits visits;
  const MailResult result = ClaimArrivals("/in", "/game/league/work", ArrivalKind::kSnapshot, Visits::Visit, &visits);
  ASSERT_TRUE(result.ok()) << result.message.view();
  const std::string pid = std::to_string(platform::CurrentProcessId());
  // Three visits: the one dead snapshot leftover, then a.qls and B.QLS.1. The busy leftover and
  // the .qlb one are not among them.
  ASSERT_EQ(visits.names.size(), 3u);
  EXPECT_EQ(visits.names[0], "999999999-3-old.qls");
  std::vector<std::string> claimed(visits.names.begin() + 1, visits.names.end());
  // The order of arrivals among themselves is not promised, so only the leftover's place at the
  // front is checked by index.
  std::sort(claimed.begin(), claimed.end());
  ASSERT_EQ(claimed[0].rfind(pid + "-", 0), 0u) << claimed[0];
  std::set<std::string> originals;
  for (const std::string& name : claimed) {
    originals.insert(std::string(OriginalArrivalName(name)));
    EXPECT_EQ(files.Get("/game/league/work/" + name), OriginalArrivalName(name)) << "moved, not copied";
  }
  EXPECT_EQ(originals, (std::set<std::string>{"B.QLS.1", "a.qls"}));
  EXPECT_NE(claimed[0], claimed[1]);
  EXPECT_FALSE(files.Has("/in/a.qls"));
  EXPECT_FALSE(files.Has("/in/B.QLS.1"));
  for (const char* name : {"c.qlb", ".d.qls", "e.qls.dt", "f.hr"}) EXPECT_TRUE(files.Has(std::string("/in/") + name)) << name;
}

TEST(ClaimTest, ARenameAcrossFileSystemsIsRefusedNamingBothFolders) {
  FakeFileSystem files;
  files.AddDirectory("/work");
  files.Put("/in/a.qlb", "a");
  files.Put("/in/b.qlb", "b");
  // Only a.qlb fails, so the test can tell a reported failure from a run that stopped there.
  files.FailRename("/in/a.qlb", platform::kDosNotSameDevice);
  Visits visits;
  const MailResult result = ClaimArrivals("/in", "/work", ArrivalKind::kBoardPacket, Visits::Visit, &visits);
  EXPECT_EQ(result.status, MailStatus::kFailed);
  EXPECT_EQ(result.message, "the inbound /in and the work folder /work are on different file systems");
  EXPECT_TRUE(files.Has("/in/a.qlb"));
  ASSERT_EQ(visits.names.size(), 1u) << "the other arrival is still claimed";
  EXPECT_EQ(OriginalArrivalName(visits.names[0]), "b.qlb");
  // A folder that was never made cannot be listed, which must be a failure and not an empty
  // inbound.
  EXPECT_EQ(ClaimArrivals("/none", "/work", ArrivalKind::kBoardPacket, Visits::Visit, &visits).status,
            MailStatus::kFailed);
}

// Two processes claiming from one inbound at once: every file is taken, and by one of them.
TEST(ClaimTest, TwoClaimersNeverTakeTheSameFile) {
  testing_support::TempDir dir;
  const std::string inbound = dir.path() + "/in";
  const std::string work = dir.path() + "/work";
  testing_support::MakeHostDirectory(inbound);
  testing_support::MakeHostDirectory(work);
  // With kMaxArrivalBatch at 256, 600 files fill two batches and leave 88 over.
  constexpr int kFiles = 600;  // more than one batch
  for (int i = 0; i < kFiles; ++i) testing_support::WriteHostFile(inbound + "/" + std::to_string(i) + ".qlb", "x");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto claim = [&](const std::string& record) {
    Visits visits;
    ClaimArrivals(inbound, work, ArrivalKind::kBoardPacket, Visits::Visit, &visits);
    std::string names;
    for (const std::string& name : visits.names) names += std::string(OriginalArrivalName(name)) + "\n";
    testing_support::WriteHostFile(record, names);
  };
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte;
    // The child blocks here until the parent writes its byte, just before claiming itself, so that
    // the two runs overlap.
    if (read(go[0], &byte, 1) == 1) claim(dir.path() + "/child.txt");
    // _exit ends the child without running destructors or the rest of the test program, which
    // belong to the parent.
    _exit(0);
  }
  ASSERT_EQ(write(go[1], "g", 1), 1);
  claim(dir.path() + "/parent.txt");
  int status = 0;
  // The child's record is complete only once it has ended, so it is waited for before either
  // record is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  close(go[0]);
  close(go[1]);

  // A multiset keeps duplicates: a file claimed by both would count 2 here, where a set would hide
  // it.
  std::multiset<std::string> taken;
  for (const char* record : {"/child.txt", "/parent.txt"}) {
    std::string names = testing_support::ReadHostFile(dir.path() + record);
    for (std::size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1) {
      taken.insert(names.substr(at, end - at));
    }
  }
  EXPECT_EQ(taken.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(taken.count(std::to_string(i) + ".qlb"), 1u) << i;
  EXPECT_TRUE(std::filesystem::is_empty(inbound));
}

}  // namespace
