#include "game/play/bulletins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "game/data/game_state.h"
#include "game/data/shared_files_lock.h"
#include "platform/file_lock.h"
#include "platform/screen.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::FileExists;
using testing_support::MakePlayer;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;

// The players of testdata/make_bulletins.py.
std::vector<PlayerRecord> Players(int count) {
  const std::vector<PlayerRecord> all = {
      MakePlayer("ALICE", 12, 22, 2026, 12345678), MakePlayer("BOB", 1, 5, 2026, 54321),
      MakePlayer("CAROL", 3, 7, 2026, 54321),      MakePlayer("DAVE", 10, 10, 2026, 9999),
      MakePlayer("EVE", 9, 30, 2026, 5000),        MakePlayer("FRANK", 2, 2, 2026, 3000),
      MakePlayer("GRACE", 11, 1, 2025, 2600),      MakePlayer("HEIDI", 7, 4, 2026, 2000),
      MakePlayer("IVAN", 6, 15, 2026, 1000),       MakePlayer("JUDY ABCDEFGHIJKLMNOPQRST", 5, 5, 2026, 1000),
      MakePlayer("MALLORY", 4, 4, 2026, 500),      MakePlayer("NIAJ", 8, 8, 2026, 0),
  };
  return std::vector<PlayerRecord>(all.begin(), all.begin() + count);
}

std::string Fixture(int players, const char* extension) {
  return ReadHostFile(std::string(QUIZLORD_SOURCE_DIR) + "/game/play/testdata/bulletin_" +
                       std::to_string(players) + "." + extension);
}

class BulletinsTest : public PlayTest {
 protected:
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
  for (int count : {0, 3, 12}) {
    SCOPED_TRACE(std::to_string(count) + " players");
    WritePlayerFile(Players(count));
    SetPaths("bulletins\\top10.ans", "bulletins\\top10.asc", "bulletins\\top10.bbs");
    platform::LocalScreen().set_attribute(0x1E);
    WriteBulletins();
    EXPECT_EQ(ReadHostFile("bulletins/top10.ans"), Fixture(count, "ans"));
    EXPECT_EQ(ReadHostFile("bulletins/top10.asc"), Fixture(count, "asc"));
    EXPECT_EQ(ReadHostFile("bulletins/top10.bbs"), Fixture(count, "bbs"));
    ExpectNoTemporaryFiles();
    EXPECT_EQ(platform::LocalScreen().attribute(), 0x00);
  }
}

TEST_F(BulletinsTest, AnAnsiPathOfZeroWritesNothingAtAll) {
  WritePlayerFile(Players(3));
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
  WriteHostFile("0", "not a bulletin");
  SetPaths("top.ans", "0", "top.bbs");
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(3, "ans"));
  EXPECT_EQ(ReadHostFile("top.bbs"), Fixture(3, "bbs"));
  ExpectNoTemporaryFiles();
  EXPECT_EQ(ReadHostFile("0"), "not a bulletin");
}

TEST_F(BulletinsTest, ReplacesAnExistingBulletin) {
  WriteHostFile("top.ans", std::string(5000, 'x'));
  WritePlayerFile(Players(12));
  SetPaths("top.ans", "top.asc", "top.bbs");
  WriteBulletins();
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(12, "ans"));
}

TEST_F(BulletinsTest, APathThatNamesItsOwnTemporaryFileKeepsTheBulletin) {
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
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::FileLock lock;
    if (lock.Acquire(kSharedFilesLockName) != 0) _exit(1);
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    usleep(300'000);
    WriteHostFile("released", "");
    lock.Release();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  WriteBulletins();
  EXPECT_TRUE(FileExists("released"));
  EXPECT_EQ(ReadHostFile("top.ans"), Fixture(3, "ans"));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
