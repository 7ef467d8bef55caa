/*
 * Runs WriteBulletins on small player files in the current directory and compares the results byte
 * for byte with stored fixtures for 0, 3 and 12 players. The tests set the three option paths,
 * call the function and then look at what a BBS or the sysop would see: the bulletins, leftover
 * temporary files, the local screen's text and its colour. Beyond the format they cover hostile
 * names, paths that are off, refused or unusable, and the lock shared with other nodes. Paths are
 * given in DOS form with backslashes and read back in host form.
 */
#include "game/play/bulletins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/file_lock.h"
#include "platform/local/screen.h"
#include "tests/support/game_directory.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::FileExists;
using testing_support::MakePlayer;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::ReadPlayerFile;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;

// The players of testdata/make_bulletins.py.
std::vector<PlayerRecord> Players(int count) {
  // Already in score order, since a bulletin lists the records as they stand. The set has two ties
  // (54321 and 1000), a zero score, a name of 25 characters, and two players more than a bulletin
  // lists.
  const std::vector<PlayerRecord> all = {
      MakePlayer("ALICE", 12, 22, 2026, 12345678), MakePlayer("BOB", 1, 5, 2026, 54321),
      MakePlayer("CAROL", 3, 7, 2026, 54321),      MakePlayer("DAVE", 10, 10, 2026, 9999),
      MakePlayer("EVE", 9, 30, 2026, 5000),        MakePlayer("FRANK", 2, 2, 2026, 3000),
      MakePlayer("GRACE", 11, 1, 2025, 2600),      MakePlayer("HEIDI", 7, 4, 2026, 2000),
      MakePlayer("IVAN", 6, 15, 2026, 1000),       MakePlayer("JUDY ABCDEFGHIJKLMNOPQRST", 5, 5, 2026, 1000),
      MakePlayer("MALLORY", 4, 4, 2026, 500),      MakePlayer("NIAJ", 8, 8, 2026, 0),
  };
  // The count must be 0 to 12; a larger one would run past the end of the list.
  return std::vector<PlayerRecord>(all.begin(), all.begin() + count);
}

// For example, Fixture(3, "ans") reads bulletin_3.ans.
std::string Fixture(int players, const char* extension) {
  return ReadHostFile(std::string(QUIZLORD_SOURCE_DIR) + "/game/play/testdata/bulletin_" +
                       std::to_string(players) + "." + extension);
}

class BulletinsTest : public PlayTest {
 protected:
  // The ANSI path matters most: "0" there turns off all three formats, while "0" in another place
  // drops just that one.
  void SetPaths(const char* ansi, const char* ascii, const char* bbs) {
    Game().Options.AnsiBulletinFile = ansi;
    Game().Options.AsciiBulletinFile = ascii;
    Game().Options.BbsBulletinFile = bbs;
  }
  static void ExpectNoTemporaryFiles() {
    for (const char* name : {"bull.ans", "bull.asc", "bull.bbs"}) EXPECT_FALSE(FileExists(name)) << name;
  }
};

TEST_F(BulletinsTest, WritesTheThreeFormatsByteForByte) {
  std::filesystem::create_directory("bulletins");
  // No players gives a header and twelve empty lines, 3 gives a partly filled list, and 12 shows
  // that MALLORY and NIAJ, the eleventh and twelfth, are left out.
  for (int count : {0, 3, 12}) {
    SCOPED_TRACE(std::to_string(count) + " players");
    WritePlayerFile(Players(count));
    SetPaths("bulletins\\top10.ans", "bulletins\\top10.asc", "bulletins\\top10.bbs");
    // Starts from a colour other than 0, so that the check for 0x00 below proves the call set it.
    platform::LocalScreen().set_attribute(0x1E);
    WriteBulletins();
    EXPECT_EQ(ReadHostFile("bulletins/top10.ans"), Fixture(count, "ans"));
    EXPECT_EQ(ReadHostFile("bulletins/top10.asc"), Fixture(count, "asc"));
    EXPECT_EQ(ReadHostFile("bulletins/top10.bbs"), Fixture(count, "bbs"));
    ExpectNoTemporaryFiles();
    EXPECT_EQ(platform::LocalScreen().attribute(), 0x00);
  }
}

// A BBS acts on nothing of a player's name: no byte forms a control sequence in any form, and
// in the "@" code form no "@" code; code page 437's letters stay.
TEST_F(BulletinsTest, NamesFormNoControlSequenceAndNoAtCode) {
  // The second name holds 0x9B, which an 8-bit terminal takes as ESC and "[" in one byte, so with
  // "2J" it would clear the screen. The literal is split because "\x9B2" would be read as one
  // longer hex escape.
  WritePlayerFile({MakePlayer("@X4F@CLS@", 12, 22, 2026, 900), MakePlayer("\x80\x81\x9B" "2J", 12, 22, 2026, 800)});
  SetPaths("top10.ans", "top10.asc", "top10.bbs");
  WriteBulletins();
  struct Case {
    const char* file;
    std::string codes;  // the @ name as the file shows it
  };
  // "@" means nothing to a terminal, so the ANSI and plain files keep it; just the .bbs file shows
  // "?" in its place.
  const Case cases[] = {{"top10.ans", "@X4F@CLS@ "}, {"top10.asc", "@X4F@CLS@ "}, {"top10.bbs", "?X4F?CLS? "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = ReadHostFile(c.file);
    EXPECT_NE(text.find(c.codes), std::string::npos) << text;
    EXPECT_NE(text.find("\x80\x81?2J "), std::string::npos) << text;
    EXPECT_EQ(text.find('\x9B'), std::string::npos);
    // The file's own colour codes are the only "@" codes in it.
    text = std::regex_replace(text, std::regex("@[0-9A-F]{2}@"), "");
    // The pattern removes codes of two hex digits such as @0F@. "@CLS@" or "@X4F@" from a name
    // would not match it, so an "@" still here would have come from a player.
    if (std::string(c.file).ends_with(".bbs")) {
      EXPECT_EQ(text.find('@'), std::string::npos) << text;
    }
  }
}

TEST_F(BulletinsTest, AnAnsiPathOfZeroWritesNothingAtAll) {
  WritePlayerFile(Players(3));
  // Both other paths are usable, so these files stay as they were only if the ANSI path alone
  // stops the whole call.
  WriteHostFile("old.asc", "old plain");
  WriteHostFile("old.bbs", "old codes");
  SetPaths("0", "old.asc", "old.bbs");
  platform::LocalScreen().set_attribute(0x1E);
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("old.asc"), "old plain");
  EXPECT_EQ(ReadHostFile("old.bbs"), "old codes");
  ExpectNoTemporaryFiles();
  EXPECT_EQ(platform::LocalScreen().attribute(), 0x00);
}

TEST_F(BulletinsTest, AFormatWithPathZeroIsDroppedAndTheOthersWritten) {
  WritePlayerFile(Players(3));
  // A file really named "0" shows that the path is taken as a switch and not as a file name. The
  // dropped format's temporary file must be gone as well.
  WriteHostFile("0", "not a bulletin");
  SetPaths("top.ans", "0", "top.bbs");
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(3, "ans"));
  EXPECT_EQ(ReadHostFile("top.bbs"), Fixture(3, "bbs"));
  ExpectNoTemporaryFiles();
  EXPECT_EQ(ReadHostFile("0"), "not a bulletin");
}

TEST_F(BulletinsTest, ReplacesAnExistingBulletin) {
  // A long filler: if any of the old content outlived the new bulletin, the comparison would fail.
  WriteHostFile("top.ans", std::string(5000, 'x'));
  WritePlayerFile(Players(12));
  SetPaths("top.ans", "top.asc", "top.bbs");
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(12, "ans"));
}

// After a save under the same hold of the lock the bulletins list the records that save wrote
// without reading the file; once the lock was let go, another node may have saved since, so the
// file is read again.
TEST_F(BulletinsTest, ListTheSavesTopTenUnderItsLockAndTheFileOtherwise) {
  SetPaths("top.ans", "top.asc", "top.bbs");
  std::vector<PlayerRecord> others = Players(12);
  // A copy, not a reference: the erase below shifts the list, and a reference to its front would
  // then name BOB.
  const PlayerRecord alice = others.front();
  others.erase(others.begin());
  // The file starts with eleven players and no ALICE, so a bulletin that matches the fixture for
  // 12 must include what SavePlayer added.
  WritePlayerFile(others);
  Door().UserName = "alice";
  Game().Player = alice;
  // The day is the one in her record, so a play date taken from either place agrees with the
  // fixtures.
  Game().Today = platform::CalendarDate{alice.Year, alice.Month, alice.Day, 0};
  {
    // WriteBulletins takes the same lock again inside this block, so the lock has to allow nested
    // holds. The end of the block lets it go, which the second half of the test depends on.
    SharedFilesLock lock(Game().Files);
    SavePlayer();
    WriteBulletins();
  }
  EXPECT_EQ(ReadHostFile("user.dat"), testing_support::PlayerFileBytes(Players(12)));
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(12, "ans"));
  EXPECT_EQ(ReadHostFile("top.asc"), Fixture(12, "asc"));
  EXPECT_EQ(ReadHostFile("top.bbs"), Fixture(12, "bbs"));

  // Had the earlier save's top ten still been used, the bulletin would list ten players instead of
  // these three.
  WritePlayerFile(Players(3));  // another node's save
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(3, "ans"));
}

TEST_F(BulletinsTest, APathThatNamesItsOwnTemporaryFileKeepsTheBulletin) {
  // DOS names ignore letter case and ".\" is the current folder, so all three spell the temporary
  // file itself. The checks read the lower-case name, which the rename onto itself must leave in
  // place.
  for (const char* ansi : {"bull.ans", "BULL.ANS", ".\\bull.ans"}) {
    SCOPED_TRACE(ansi);
    WritePlayerFile(Players(3));
    SetPaths(ansi, "Bull.Asc", "bull.bbs");
    WriteBulletins();
    EXPECT_EQ(ReadHostFile("bull.ans"), Fixture(3, "ans"));
    EXPECT_EQ(ReadHostFile("bull.asc"), Fixture(3, "asc"));
    EXPECT_EQ(ReadHostFile("bull.bbs"), Fixture(3, "bbs"));
  }
}

// Another node holding the game data's lock keeps the bulletins waiting until it lets go.
TEST_F(BulletinsTest, WaitsForTheLockHeldByAnotherProcess) {
  WritePlayerFile(Players(3));
  SetPaths("top.ans", "top.asc", "top.bbs");
  // The child sends one byte through this pipe once it holds the lock, so the parent cannot call
  // WriteBulletins too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Takes the lock file directly by its name, as a separate process would, with 0 meaning it was
    // acquired.
    platform::FileLock lock;
    if (lock.Acquire(kSharedFilesLockName) != 0) _exit(1);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    usleep(300'000);
    // Written before the release: if WriteBulletins returned without waiting, the file would not
    // exist yet when the parent looks for it.
    WriteHostFile("released", "");
    lock.Release();
    // Leaves with _exit so that the child does not run the exit handlers or flush the buffers it
    // copied from the test program.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  WriteBulletins();
  EXPECT_TRUE(FileExists("released"));
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(3, "ans"));
  // A status of 0 confirms that the child got the lock and ran to its end.
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(ready[0]);
  close(ready[1]);
}

// The message the sysop gets on the local screen for a bulletin that was not written.
bool SysopWasTold(const std::string& message) {
  // Joining the rows again lets a message that wrapped at column 80 be found as one string. The
  // search also skips what follows the given text, such as the cause of a failure.
  std::string screen = testing_support::ScreenText();  // rows of 80 cells: a long message wraps
  std::erase(screen, '\n');
  // U+25A0 is the square that byte 0xFE of code page 437, the first of the message, shows as.
  return screen.find("\u25A0 Bulletin not written to " + message) != std::string::npos;
}

// Each of these names a file the game keeps, in another spelling than the game's.
TEST_F(BulletinsTest, APathNamingOneOfTheGamesOwnFilesIsRefused) {
  // Has to exist for the case that goes into the folder and back out with "..".
  std::filesystem::create_directory("bulls");
  std::string here = std::filesystem::current_path().string();
  // Turns the host's current directory into a DOS path; with "C:" in front it makes the absolute
  // spelling below.
  std::replace(here.begin(), here.end(), '/', '\\');
  const std::pair<std::string, const char*> kCases[] = {
      {"user.dat", "user.dat"},
      {"USER.DAT", "user.dat"},
      {".\\History.Dat", "history.dat"},
      {"bulls\\..\\mques.dat", "mques.dat"},
      {"C:" + here + "\\NQUESF.DAT", "nquesf.dat"},
      {"options.cfg", "options.cfg"},
      {"newuser.dat", "newuser.dat"},
      {"Quizlord.Lck", "quizlord.lck"},
      {"tques.txt", "tques.txt"},
  };
  for (const auto& [path, game_file] : kCases) {
    SCOPED_TRACE(path);
    // Clears the last case's message, so that it cannot pass for this one's.
    platform::LocalScreen().ClearWindow();
    WritePlayerFile(Players(3));
    // user.dat is left out because it must stay a real player file: the other two bulletins are
    // still made from it.
    if (std::string(game_file) != "user.dat") WriteHostFile(game_file, "the game's own data");
    std::string kept = ReadHostFile(game_file);
    SetPaths(path.c_str(), "top.asc", "top.bbs");
    WriteBulletins();
    EXPECT_EQ(ReadHostFile(game_file), kept);
    EXPECT_TRUE(SysopWasTold("'" + path + "': the game keeps its own data there"))
        << testing_support::ScreenText();
    EXPECT_EQ(ReadHostFile("top.asc"), Fixture(3, "asc")) << "the other formats are written";
    EXPECT_EQ(ReadHostFile("top.bbs"), Fixture(3, "bbs"));
    ExpectNoTemporaryFiles();
    // TellSysop puts back the colour it found, and the call ends by setting 0 on 0 even after a
    // refusal.
    EXPECT_EQ(platform::LocalScreen().attribute(), 0x00);
  }
}

TEST_F(BulletinsTest, PathsElsewhereStayAllowed) {
  std::filesystem::create_directories("game");
  std::filesystem::create_directories("bbs/bulls");
  // The game moves one folder down so that "..\bbs" is a neighbour outside its directory. This
  // changes the directory of the whole process, hence the way back at the end.
  std::filesystem::current_path("game");
  std::string bbs = std::filesystem::absolute("../bbs").string();
  std::replace(bbs.begin(), bbs.end(), '/', '\\');
  WritePlayerFile(Players(3));
  // A file of a game's name in another folder is not one of this game's files.
  SetPaths("..\\bbs\\bulls\\user.dat", (bbs + "\\top.asc").c_str(), "..\\bbs\\top.bbs");
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("../bbs/bulls/user.dat"), Fixture(3, "ans"));
  EXPECT_EQ(ReadHostFile("../bbs/top.asc"), Fixture(3, "asc"));
  EXPECT_EQ(ReadHostFile("../bbs/top.bbs"), Fixture(3, "bbs"));
  // Three records still readable here show that the bulletin named user.dat went to the other
  // folder and not over the players.
  EXPECT_EQ(ReadPlayerFile().size(), 3u);
  std::filesystem::current_path("..");
}

// A bulletin that cannot be written is skipped: the others are written, nothing of it is left
// behind, the old bulletin at a path stays, and the program goes on.
TEST_F(BulletinsTest, ABulletinThatCannotBeWrittenIsSkipped) {
  // The numbers are DOS errors: 2 file not found, 3 path not found, 5 access denied. The first
  // three cases build bull.ans without trouble and fail at the rename; the last fails at once
  // because a folder has the temporary name. An empty path is not "0", so it counts as on and gets
  // as far as the rename.
  const struct {
    const char* name;
    const char* ansi_path;
    const char* message;
  } kCases[] = {
      {"missing folder", "nofolder\\top.ans", "'nofolder\\top.ans': error 3 moving bull.ans"},
      {"path names a folder", "bulls", "'bulls': error 5 moving bull.ans"},
      {"options.cfg too short", "", "'': error 2 moving bull.ans"},
      {"temporary name taken by a folder", "top.ans", "'top.ans': error 5 creating bull.ans"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same state, whatever the one before left: a folder "bulls" with a
    // file in it and nothing named bull.ans.
    std::filesystem::remove_all("bulls");
    std::filesystem::remove_all("bull.ans");
    std::filesystem::create_directory("bulls");
    WriteHostFile("bulls/old", "");
    if (std::string(c.name) == "temporary name taken by a folder") {
      std::filesystem::create_directory("bull.ans");
      WriteHostFile("top.ans", "old bulletin");
    }
    platform::LocalScreen().ClearWindow();
    WritePlayerFile(Players(3));
    SetPaths(c.ansi_path, "top.asc", "top.bbs");
    // -1 cannot be a process's exit code, so it stands for a call that returned instead of ending
    // the program.
    EXPECT_EQ(testing_support::ExitCodeOf([] { WriteBulletins(); }), -1);
    EXPECT_TRUE(SysopWasTold(c.message)) << testing_support::ScreenText();
    EXPECT_EQ(ReadHostFile("top.asc"), Fixture(3, "asc"));
    EXPECT_EQ(ReadHostFile("top.bbs"), Fixture(3, "bbs"));
    EXPECT_FALSE(FileExists("bull.asc"));
    EXPECT_FALSE(FileExists("bull.bbs"));
    // Here the failure comes before anything is written: the old bulletin must survive, and the
    // cleanup must not remove the folder that has the temporary name.
    if (std::string(c.name) == "temporary name taken by a folder") {
      EXPECT_EQ(ReadHostFile("top.ans"), "old bulletin");
      EXPECT_TRUE(std::filesystem::is_directory("bull.ans"));
    } else {
      EXPECT_FALSE(std::filesystem::exists("bull.ans"));
    }
    EXPECT_TRUE(std::filesystem::is_directory("bulls")) << "a folder is never replaced";
    EXPECT_EQ(ReadPlayerFile().size(), 3u);
  }
}

}  // namespace
