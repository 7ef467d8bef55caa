/*
 * Checks the outbound code on a FakeFileSystem, which keeps file contents and a log of operations,
 * so the tests can judge the order of steps as well as the outcome. The fake is not passed to the
 * calls under test, so each test builds it first. The flow file tests follow a packet from the
 * spool into an address's list: a work list is written, the busy flag is taken, the work list is
 * renamed over the old one, the flag is given back and the replaced packet is removed. The spool
 * and filebox tests cover writing a file under a temporary name and clearing what it supersedes.
 */
#include "game/league/mailer/mailer_outbound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/process/process_identity.h"
#include "tests/support/fake_file_system.h"

namespace {

using testing_support::FakeFileSystem;

// The text our own busy flag holds: for process 4321 it is "quizlord 4321" and a line feed. It
// also serves as a measure of bytes in the full disk case further down.
const std::string kOurMarker = "quizlord " + std::to_string(platform::CurrentProcessId()) + "\n";

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A bad text is
// reported and the test goes on with the default address.
FtnAddress Address(const char* text) {
  FtnAddress address;
  EXPECT_TRUE(ParseFtnAddress(text, address)) << text;
  return address;
}

// The span borrows the string's storage. A temporary made from a literal, as in Bytes("NEW"),
// lives until the end of the full expression, so the span must be used up within that same call.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Where `first` was logged before `second` (both logged).
bool LoggedBefore(const FakeFileSystem& files, const std::string& first, const std::string& second) {
  // Compares whole entries and takes the first match of each. An entry that is missing gives
  // false, so a true result also proves that both steps took place.
  auto a = std::find(files.log.begin(), files.log.end(), first);
  auto b = std::find(files.log.begin(), files.log.end(), second);
  return a != files.log.end() && b != files.log.end() && a < b;
}

// Each case leaves a given text in the flag's place and then tries to take the flag. It is taken
// over only when the text is exactly our word, a blank, a number and a line feed, and that process
// is no longer running. Any departure from that form counts as somebody else's flag, even an empty
// file.
TEST(BusyFlagTest, OnlyALeftoverOfOursIsEverRemoved) {
  struct Case {
    const char* what;
    const char* found;  // nullptr: no flag yet
    MailStatus status;
  };
  // The cases hold bare pointers, so this string has to outlive the table.
  const std::string ours_running = kOurMarker;
  const Case cases[] = {
      {"no flag", nullptr, MailStatus::kOk},
      {"ours, its program gone", "quizlord 999999999\n", MailStatus::kOk},
      {"ours, its program running", ours_running.c_str(), MailStatus::kBusy},
      {"the mailer's", "12345\n", MailStatus::kBusy},
      {"empty", "", MailStatus::kBusy},
      {"ours but for the line end", "quizlord 999999999", MailStatus::kBusy},
      {"ours but for the number", "quizlord 99x\n", MailStatus::kBusy},
      {"another program's", "quizlordx 999999999\n", MailStatus::kBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.AddDirectory("/out");
    // A null pointer puts no file at all, which is a different case from "", an empty flag that
    // must be respected.
    if (c.found != nullptr) files.Put("/out/00010064.bsy", c.found);
    {
      // The inner block ends the flag's life, so the check after it sees what the destructor
      // leaves on the disk.
      BusyFlag flag;
      const MailResult result = flag.Take("/out/00010064.bsy");
      ASSERT_EQ(result.status, c.status) << result.message.view();
      EXPECT_EQ(flag.held(), c.status == MailStatus::kOk);
      // A flag that was taken holds the running process's number, also where a leftover with
      // another number lay before. A busy one keeps its text byte for byte.
      const std::string expected = c.status == MailStatus::kOk ? kOurMarker : c.found;
      EXPECT_EQ(files.Get("/out/00010064.bsy"), expected);
      if (c.status == MailStatus::kBusy) {
        EXPECT_NE(result.message.view().find("/out/00010064.bsy"), std::string::npos);
      }
    }
    // Given back when the holder goes; anybody else's stays.
    EXPECT_EQ(files.Get("/out/00010064.bsy"), c.status == MailStatus::kOk ? "<missing>" : c.found);
  }
  // Here the folder does not exist. That must come back as a failure with the system's error, not
  // as busy, since waiting for a holder would not help.
  FakeFileSystem files;
  BusyFlag flag;
  const MailResult result = flag.Take("/none/00010064.bsy");
  EXPECT_EQ(result.status, MailStatus::kFailed);
  EXPECT_EQ(result.error, platform::kDosPathNotFound);
}

// Starts each test with an outbound folder and two packets in the spool, but no flow file. The
// default address 21:1/100 has net 0001 and node 0064 in hex, so its files are /out/00010064 and
// an extension.
class FlowFileTest : public ::testing::Test {
 protected:
  FlowFileTest() {
    files.AddDirectory("/out");
    files.Put("/spool/new.qlb", "NEW");
    files.Put("/spool/old.qlb", "OLD");
  }
  // Queues one packet with crash flavour, hence the .clo list. The extension tells which listed
  // packets the new one replaces; it has to be changed along with the name when a test queues
  // another kind.
  MailResult Queue(const char* address = "21:1/100", std::string_view name = "new.qlb",
                   const char* extension = ".qlb") {
    return QueueInFlowFile({"/out", Address(address), Flavour::kCrash}, "/spool", name,
                           SupersededByExtension(extension));
  }

  FakeFileSystem files;
};

TEST_F(FlowFileTest, KeepsEveryOtherLineAndDropsOurSupersededPacket) {
  const std::string kept =
      "~/spool/older.qlb\n"            // sent already: the mailer's to tidy
      "#/spool/notes.txt\n"            // not one of ours
      "/home/sysop/files/a.zip\n"
      "^/spool/sub/x.qlb\n"            // below the spool, not in it
      "^/spoolx/y.qlb\n";
  // The line to be dropped stands first, so the comparison below shows that the new line goes to
  // the end and does not take the old one's place.
  files.Put("/out/00010064.clo", "^/spool/old.qlb\n" + kept);
  files.Put("/spool/notes.txt", "notes");
  const MailResult result = Queue();
  ASSERT_TRUE(result.ok()) << result.message.view();
  // The other lines must keep their bytes and their order. The lines for /spool/sub and /spoolx
  // guard against matching the spool by a plain text prefix.
  EXPECT_EQ(files.Get("/out/00010064.clo"), kept + "^/spool/new.qlb\n");
  EXPECT_FALSE(files.Has("/spool/old.qlb"));
  EXPECT_EQ(files.Get("/spool/new.qlb"), "NEW");
  EXPECT_EQ(files.Get("/spool/notes.txt"), "notes");
  // The work list is renamed over the flow file and the flag is given back, so a finished call
  // leaves neither behind.
  EXPECT_FALSE(files.Has("/out/00010064.qlw"));
  EXPECT_FALSE(files.Has("/out/00010064.bsy"));
  // The new list is whole on the disk before the busy flag is taken, and replaces the old under
  // it; nothing is synced while the flag is held, and the old packet goes only once no list on
  // the disk names it.
  const std::string pid = std::to_string(platform::CurrentProcessId());
  // The flag comes into being by renaming a temporary that carries the process number, so this log
  // entry marks the moment it is taken.
  const std::string flag = "rename /out/.00010064.bsy." + pid + " /out/00010064.bsy";
  EXPECT_TRUE(LoggedBefore(files, "sync /out/00010064.qlw", flag));
  EXPECT_TRUE(LoggedBefore(files, flag, "rename /out/00010064.qlw /out/00010064.clo"));
  EXPECT_TRUE(LoggedBefore(files, "rename /out/00010064.qlw /out/00010064.clo", "remove /out/00010064.bsy"));
  EXPECT_TRUE(LoggedBefore(files, "remove /out/00010064.bsy", "syncdir /out"));
  EXPECT_TRUE(LoggedBefore(files, "syncdir /out", "remove /spool/old.qlb"));
  EXPECT_EQ(files.Logged("sync /out/.00010064.bsy"), std::vector<std::string>{});
}

// The mailer marked a line sent between the flow file's first reading and the busy flag: the new
// list is made again from the flow file as the flag finds it, and the flag is brought to the disk
// before the list is, so that no sync ever puts its name there without its marker.
TEST(FlowFileRaceTest, AListChangedBeforeTheFlagIsMadeAgainFromTheOneUnderIt) {
  struct MailerBefore : FakeFileSystem {
    // Taking the flag ends in a rename onto its name. Changing the list just before passing that
    // rename on puts the mailer's edit after the first reading and before the flag is held. The
    // marked field makes this happen once, so a later rename onto the same name would not undo
    // what the call has written.
    int Rename(const char* from, const char* to, bool replace) override {
      if (std::string_view(to) == "/out/00010064.bsy" && !marked) {
        marked = true;
        Put("/out/00010064.clo", "~/spool/old.qlb\n/home/sysop/a.zip\n");
      }
      return FakeFileSystem::Rename(from, to, replace);
    }
    bool marked = false;
  } files;
  files.AddDirectory("/out");
  files.Put("/spool/new.qlb", "NEW");
  files.Put("/spool/old.qlb", "OLD");
  files.Put("/out/00010064.clo", "^/spool/old.qlb\n/home/sysop/a.zip\n");
  const MailResult result =
      QueueInFlowFile({"/out", Address("21:1/100"), Flavour::kCrash}, "/spool", "new.qlb", SupersededByExtension(".qlb"));
  ASSERT_TRUE(result.ok()) << result.message.view();
  // The old packet's line now starts with "~", so it is kept like any foreign line. Had the list
  // from the first reading been used, the line would have been dropped and the mailer's mark lost.
  EXPECT_EQ(files.Get("/out/00010064.clo"), "~/spool/old.qlb\n/home/sysop/a.zip\n^/spool/new.qlb\n");
  EXPECT_TRUE(files.Has("/spool/old.qlb")) << "no list named it any more: the mailer's to tidy";
  const auto taken = std::find(files.log.begin(), files.log.end(),
                               "rename /out/.00010064.bsy." + std::to_string(platform::CurrentProcessId()) +
                                   " /out/00010064.bsy");
  // The search starts at the flag's rename, so the sync of the first work list does not count. The
  // prefix "sync" also matches "syncdir", which means a folder sync coming first would fail the
  // check too. If the rename was never logged, the search starts at the end and the assertion
  // stops the test.
  const auto synced = std::find_if(taken, files.log.end(), [](const std::string& e) { return e.rfind("sync", 0) == 0; });
  ASSERT_NE(synced, files.log.end());
  EXPECT_EQ(*synced, "sync /out/00010064.bsy");
  EXPECT_FALSE(files.Has("/out/00010064.qlw"));
  EXPECT_FALSE(files.Has("/out/00010064.bsy"));
}

TEST_F(FlowFileTest, AFileListedAlreadyIsNotListedTwiceAndTheLineEndsAreTheFiles) {
  // The list uses CR LF and its last line has no ending. The call must first complete "b.zip" with
  // the file's own ending, or the new entry would run into that name.
  files.Put("/out/00010064.clo", "a.zip\r\nb.zip");
  ASSERT_TRUE(Queue().ok());
  EXPECT_EQ(files.Get("/out/00010064.clo"), "a.zip\r\nb.zip\r\n^/spool/new.qlb\r\n");
  // Queuing the same packet again must leave the bytes as they are: its line is neither doubled
  // nor treated as superseded by itself.
  ASSERT_TRUE(Queue().ok());
  EXPECT_EQ(files.Get("/out/00010064.clo"), "a.zip\r\nb.zip\r\n^/spool/new.qlb\r\n");
  files.Remove("/out/00010064.clo");
  ASSERT_TRUE(Queue().ok());
  EXPECT_EQ(files.Get("/out/00010064.clo"), "^/spool/new.qlb\n") << "a new flow file";
}

TEST_F(FlowFileTest, WhileTheMailerHoldsTheAddressNothingChanges) {
  // This text is not in our marker's form, so the flag cannot pass for a leftover.
  files.Put("/out/00010064.bsy", "binkd\n");
  files.Put("/out/00010064.clo", "^/spool/old.qlb\n");
  const MailResult result = Queue();
  EXPECT_EQ(result.status, MailStatus::kBusy);
  EXPECT_EQ(files.Get("/out/00010064.clo"), "^/spool/old.qlb\n");
  EXPECT_TRUE(files.Has("/spool/old.qlb"));
  EXPECT_EQ(files.Get("/out/00010064.bsy"), "binkd\n");
  EXPECT_FALSE(files.Has("/out/00010064.qlw"));
  // Removing the flag plays the part of the mailer finishing. The same call then goes through,
  // which shows that the busy try left nothing in the way.
  files.Remove("/out/00010064.bsy");
  ASSERT_TRUE(Queue().ok()) << "the next try gets through";
  EXPECT_EQ(files.Get("/out/00010064.clo"), "^/spool/new.qlb\n");
}

TEST_F(FlowFileTest, APointsFilesAreInItsNodesFolder) {
  // Point 5 becomes the eight digits 00000005 inside the folder named after its node. That folder
  // is not there beforehand, so the call has to make it.
  ASSERT_TRUE(Queue("21:1/100.5").ok());
  EXPECT_TRUE(files.HasDirectory("/out/00010064.pnt"));
  EXPECT_EQ(files.Get("/out/00010064.pnt/00000005.clo"), "^/spool/new.qlb\n");
  const std::string pid = std::to_string(platform::CurrentProcessId());
  // The flag's temporary lies in the point's folder beside the flag itself, and one rename means
  // the flag was taken once.
  EXPECT_EQ(files.Logged("rename /out/00010064.pnt/.00000005.bsy." + pid + " /out/00010064.pnt/00000005.bsy").size(), 1u);
}

// The hub queues one snapshot per member: a member's flow file loses only its own old one.
TEST_F(FlowFileTest, EachAddressKeepsItsOwnPacket) {
  files.Put("/spool/a1.qls", "A1");
  files.Put("/spool/b1.qls", "B1");
  files.Put("/spool/a2.qls", "A2");
  files.Put("/out/00010065.clo", "^/spool/a1.qls\n");
  files.Put("/out/00010066.clo", "^/spool/b1.qls\n");
  // Node 101 is 0065 in hex and node 102 is 0066. b1.qls has the same extension and the same spool
  // as a1.qls, so it survives only because the removal goes by the lines of this address's own
  // list and not by a sweep of the spool.
  ASSERT_TRUE(Queue("21:1/101", "a2.qls", ".qls").ok());
  EXPECT_EQ(files.Get("/out/00010065.clo"), "^/spool/a2.qls\n");
  EXPECT_EQ(files.Get("/out/00010066.clo"), "^/spool/b1.qls\n");
  EXPECT_FALSE(files.Has("/spool/a1.qls"));
  EXPECT_TRUE(files.Has("/spool/b1.qls"));
  EXPECT_TRUE(files.Has("/spool/old.qlb")) << "another kind is never superseded";
}

// Each fault stops the call at a different step, and the outcome must be the same: old list, old
// packet, no work list and no flag.
TEST_F(FlowFileTest, AFailedRewriteLeavesTheListAndThePacketsAsTheyWere) {
  struct Case {
    const char* what;
    void (*fault)(FakeFileSystem&);
  };
  // The two space cases differ in how far the call gets. The marker's size plus 5 bytes has room
  // for the flag's text but not for the 16 bytes of "^/spool/new.qlb" and its line feed; 5 bytes
  // alone are too few even for the marker.
  const Case cases[] = {
      {"write", [](FakeFileSystem& f) { f.FailWrite(f.writes() + 2); }},  // after the flag's
      {"sync", [](FakeFileSystem& f) { f.FailSync("/out/00010064.qlw"); }},
      {"rename", [](FakeFileSystem& f) { f.FailRename("/out/00010064.qlw", platform::kDosAccessDenied); }},
      {"full disk", [](FakeFileSystem& f) { f.SetFreeBytes(static_cast<std::int64_t>(kOurMarker.size()) + 5); }},
      {"no room for the flag", [](FakeFileSystem& f) { f.SetFreeBytes(5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem fresh;
    fresh.Put("/spool/new.qlb", "NEW");
    fresh.Put("/spool/old.qlb", "OLD");
    fresh.Put("/out/00010064.clo", "^/spool/old.qlb\n");
    // Set after the files are in place, so that the fault meets the call and not the preparation.
    c.fault(fresh);
    const MailResult result =
        QueueInFlowFile({"/out", Address("21:1/100"), Flavour::kCrash}, "/spool", "new.qlb", SupersededByExtension(".qlb"));
    EXPECT_EQ(result.status, MailStatus::kFailed);
    // The work list, the flow file and the flag share this stem, so the check holds whichever of
    // them the message names.
    EXPECT_NE(result.message.view().find("/out/00010064"), std::string::npos) << result.message.view();
    EXPECT_EQ(fresh.Get("/out/00010064.clo"), "^/spool/old.qlb\n");
    EXPECT_TRUE(fresh.Has("/spool/old.qlb"));
    EXPECT_FALSE(fresh.Has("/out/00010064.qlw"));
    EXPECT_FALSE(fresh.Has("/out/00010064.bsy"));
  }
  // A packet that is not in the spool is refused before the flag is touched, so no list can come
  // to name a file that is not there.
  const MailResult result = Queue("21:1/100", "missing.qlb");
  EXPECT_EQ(result.status, MailStatus::kFailed);
  EXPECT_EQ(result.error, platform::kDosFileNotFound);
  EXPECT_TRUE(files.Logged("open /out/00010064.bsy").empty()) << "nothing to queue: the flag is not taken";
}

TEST(SpoolTest, AFileIsWrittenWholeBeforeItTakesItsName) {
  FakeFileSystem files;
  files.Put("/spool/p.qlb", "older");
  ASSERT_TRUE(WriteFileSafely("/spool/", "p.qlb", Bytes("NEW")).ok());
  EXPECT_EQ(files.Get("/spool/p.qlb"), "NEW");
  // The whole log is compared, so an extra step fails as surely as a missing one. The content is
  // synced before the rename, so the final name never stands for half a file, and the folder is
  // synced after it to bring the new name to the disk.
  const std::vector<std::string> expected = {
      "open /spool/.p.qlb.tmp create", "write /spool/.p.qlb.tmp 3", "sync /spool/.p.qlb.tmp",
      "rename /spool/.p.qlb.tmp /spool/p.qlb", "syncdir /spool"};
  EXPECT_EQ(files.log, expected);

  // With the sync failing, the rename must not happen: the name keeps its former content and the
  // temporary is cleared away.
  files.FailSync("/spool/.p.qlb.tmp");
  const MailResult result = WriteFileSafely("/spool", "p.qlb", Bytes("NEWER"));
  EXPECT_EQ(result.status, MailStatus::kFailed);
  EXPECT_EQ(files.Get("/spool/p.qlb"), "NEW");
  EXPECT_FALSE(files.Has("/spool/.p.qlb.tmp"));
}

TEST(SpoolTest, SupersededFilesAndTheirTemporariesGoAndNothingElse) {
  FakeFileSystem files;
  // The names cover a match in capitals, a temporary left by another packet, the temporary of the
  // packet being kept, and two extensions that do not match.
  for (const char* name : {"new.qlb", "old.qlb", "OLDER.QLB", ".gone.qlb.tmp", "notes.txt", ".new.qlb.tmp", "snap.qls"}) {
    files.Put(std::string("/spool/") + name, "x");
  }
  ASSERT_TRUE(RemoveSuperseded("/spool", "new.qlb", SupersededByExtension(".qlb")).ok());
  for (const char* name : {"new.qlb", "notes.txt", ".new.qlb.tmp", "snap.qls"}) {
    EXPECT_TRUE(files.Has(std::string("/spool/") + name)) << name;
  }
  for (const char* name : {"old.qlb", "OLDER.QLB", ".gone.qlb.tmp"}) EXPECT_FALSE(files.Has(std::string("/spool/") + name)) << name;
}

TEST(FileboxTest, ThePacketTakesItsNameWholeAndOurOlderOnesGo) {
  FakeFileSystem files;
  files.AddDirectory("/box");
  // The member's folder does not exist yet, and the first delivery makes it.
  ASSERT_TRUE(PlaceInFilebox("/box/21.1.101", "a1.qls", Bytes("A1"), SupersededByExtension(".qls")).ok());
  EXPECT_EQ(files.Get("/box/21.1.101/a1.qls"), "A1") << "the folder is made";
  files.Put("/box/21.1.101/notes.txt", "n");
  ASSERT_TRUE(PlaceInFilebox("/box/21.1.101", "a2.qls", Bytes("A2"), SupersededByExtension(".qls")).ok());
  EXPECT_EQ(files.Get("/box/21.1.101/a2.qls"), "A2");
  EXPECT_FALSE(files.Has("/box/21.1.101/a1.qls"));
  EXPECT_TRUE(files.Has("/box/21.1.101/notes.txt"));
  // The new packet has its name before the older one goes, so the member's folder is at no moment
  // without a whole packet.
  EXPECT_TRUE(LoggedBefore(files, "rename /box/21.1.101/.a2.qls.tmp /box/21.1.101/a2.qls", "remove /box/21.1.101/a1.qls"));

  // The rename to the final name fails here, after the temporary was written. The older packet
  // must outlive that, and the temporary must not be left for the member.
  files.FailRename("/box/21.1.101/a3.qls", platform::kDosAccessDenied);
  EXPECT_EQ(PlaceInFilebox("/box/21.1.101", "a3.qls", Bytes("A3"), SupersededByExtension(".qls")).status,
            MailStatus::kFailed);
  EXPECT_TRUE(files.Has("/box/21.1.101/a2.qls")) << "the last one whole stays while no newer one is";
  EXPECT_FALSE(files.Has("/box/21.1.101/.a3.qls.tmp"));
}

TEST(FileboxTest, ABaseFolderNeverMadeIsMadeWithTheMembersFolderUnlessAFileIsInTheWay) {
  FakeFileSystem files;
  // Neither /ftn/boxes nor the folder below it exists, and the slash at the end must not disturb
  // the path.
  ASSERT_TRUE(PlaceInFilebox("/ftn/boxes/21.1.101/", "a1.qls", Bytes("A1"), SupersededByExtension(".qls")).ok());
  EXPECT_EQ(files.Get("/ftn/boxes/21.1.101/a1.qls"), "A1");

  files.Put("/ftn/plain", "a file where the base should be");
  const MailResult result = PlaceInFilebox("/ftn/plain/21.1.101", "a1.qls", Bytes("A1"), SupersededByExtension(".qls"));
  EXPECT_EQ(result.status, MailStatus::kFailed);
  // rfind with position 0 tests how the message begins. It has to name the level that could not be
  // made, /ftn/plain, and not the member's folder below it.
  EXPECT_EQ(std::string(result.message.view()).rfind("Making /ftn/plain failed", 0), 0u) << result.message.view();
  EXPECT_EQ(files.Get("/ftn/plain"), "a file where the base should be");
}

}  // namespace
