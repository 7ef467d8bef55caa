#include "game/store/game_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"
#include "tests/support/play_support.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::GameDirectory;
using testing_support::MakePlayer;
using testing_support::Player;
using testing_support::PlayerFileBytes;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

TEST(GameFilesTest, PathJoinsTheDirectoryAndTheNameOnce) {
  const std::string longest(GameFiles::kMaxDirectory, 'd');
  const struct {
    std::string directory;
    const char* name;
    std::string path;
  } cases[] = {
      {"", kPlayerFile, "user.dat"},
      {"/bbs/quiz", kPlayerFile, "/bbs/quiz/user.dat"},
      {"/bbs/quiz/", kPlayerFile, "/bbs/quiz/user.dat"},
      {"C:\\BBS\\QUIZ\\", kPlayerFile, "C:\\BBS\\QUIZ\\user.dat"},
      {"C:", kPlayerFile, "C:user.dat"},
      {longest, kSharedFilesLockName, longest + "/quizlord.lck"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(std::string(GameFiles(c.directory).Path(c.name).view()), c.path);
  }
}

TEST(GameFilesTest, ADirectoryTooLongForItsNamesFindsNoFile) {
  const GameFiles files(std::string(GameFiles::kMaxDirectory + 1, 'd'));
  platform::TextFile file;
  EXPECT_EQ(file.Create(files.Path(kHistoryFile)), platform::kDosPathNotFound);
}

class TwoGameDirectoriesTest : public ::testing::Test {
 protected:
  TwoGameDirectoriesTest() { clock.Set(2026, 12, 23, 10, 0, 0); }
  ~TwoGameDirectoriesTest() override {
    for (const std::string& path : others) testing_support::RemoveTempDirectory(path);
  }

  // Another game directory beside the current one, holding `players` and the options.
  GameFiles OtherDirectory(const std::vector<PlayerRecord>& players) {
    others.push_back(testing_support::MakeTempDirectory("quizlord-other"));
    WriteHostFile(others.back() + "/user.dat", PlayerFileBytes(players));
    WriteHostFile(others.back() + "/options.cfg", "0\r\nY\r\n\r\nbull1.ans\r\nbull1.asc\r\nbull1.bbs\r\n\r\n2\r\n");
    return GameFiles(others.back());
  }

  testing_support::FakeClock clock;
  GameDirectory dir;
  std::vector<std::string> others;
};

// A tool holding two game directories at once saves a turn into each through the data layer;
// each player file is byte for byte the one the door's own save (the session's, over the
// current directory) writes for the same players and turn.
TEST_F(TwoGameDirectoriesTest, ASaveIntoEachIsTheDoorsOwnFile) {
  const struct {
    std::vector<PlayerRecord> stored;
    const char* caller;
    std::vector<PlayerRecord> saved;  // the file afterwards, in order
  } cases[] = {
      // The three players and the turn of the end-to-end turn test: a new caller's 2000 points.
      {{Player("ALICE", 12345678, 2026, 12, 22), Player("BOB", 54321, 2026, 1, 5), Player("CAROL", 54321, 2026, 3, 7)},
       "Jane Caller",
       {Player("ALICE", 12345678, 2026, 12, 22), Player("BOB", 54321, 2026, 1, 5), Player("CAROL", 54321, 2026, 3, 7),
        MakePlayer("JANE CALLER", 12, 23, 2026, 2000)}},
      // A caller already in the file moves up past the players the 2000 points overtake.
      {{Player("ANN", 2500), Player("BEA", 900), Player("CAL", 100)},
       "cal",
       {Player("ANN", 2500), MakePlayer("CAL", 12, 23, 2026, 2100), Player("BEA", 900)}},
  };

  GameFiles files[2] = {OtherDirectory(cases[0].stored), OtherDirectory(cases[1].stored)};
  GameData data[2];
  for (int i = 0; i < 2; ++i) data[i] = ReadGameData(files[i], cases[i].caller, clock.Today());
  for (int i = 0; i < 2; ++i) {
    PlayerRecord turn = data[i].Player;
    AddToScore(turn, 2000);
    ++turn.DaysPlayed;
    turn.Month = 12;
    turn.Day = 23;
    turn.Year = 2026;
    SavePlayer(files[i], turn);
  }

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].caller);
    const std::string saved = ReadHostFile(std::string(files[i].directory().view()) + "/user.dat");
    EXPECT_EQ(saved, PlayerFileBytes(cases[i].saved));

    Game() = GameState{};
    dir.Write("user.dat", PlayerFileBytes(cases[i].stored));
    dir.WriteOptions();
    Door().UserName = cases[i].caller;
    LoadGameData();
    AddToScore(Game().Player, 2000);
    ++Game().Player.DaysPlayed;
    SavePlayer();
    EXPECT_EQ(saved, dir.Read("user.dat"));
  }
}

TEST_F(TwoGameDirectoriesTest, OneDirectorysLockIsHeldAtATime) {
  const GameFiles other = OtherDirectory({});
  SharedFilesLock held(Game().Files);
  EXPECT_EQ(ExitCodeOf([&] { SharedFilesLock nested(Game().Files); }), -1);
  EXPECT_EQ(ExitCodeOf([&] { SharedFilesLock nested(other); }), platform::kDosTooManyOpenFiles);
}

}  // namespace
