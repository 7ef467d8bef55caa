// The save of a turn with the turns of the nodes waiting for it (waitturn.dat).
#include "game/play/turn_save.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/data/game_state.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/game_directory.h"
#include "tests/support/play_support.h"
#include "tests/support/waiting_node.h"

namespace {

using testing_support::MakePlayer;
using testing_support::PlayerFileBytes;
using testing_support::ReadHostFile;
using testing_support::WaitingNode;

class TurnSaveTest : public testing_support::PlayTest {
 protected:
  TurnSaveTest() {
    WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs");
    testing_support::WritePlayerFile({MakePlayer("ZED", 12, 21, 2026, 5000, 4)});
    LoadGameData();
    Game().Player.Score = 3000;  // the turn just played
    Game().Player.DaysPlayed = 1;
  }
};

// The caller's own turn and the waiting nodes' offers go into one rewrite; the offer of the same
// caller playing at another node at once loses to this node's turn, which is the one saved last
// (as two saves one after the other would leave it). Each waiting node is told it is saved.
TEST_F(TurnSaveTest, SavesTheWaitingTurnsWithItsOwnWhichWinsOverItsOwnNameOfferedElsewhere) {
  WaitingNode amy(MakePlayer("AMY", 12, 22, 2026, 4000, 2));
  WaitingNode jane_elsewhere(MakePlayer("JANE PLAYER", 12, 22, 2026, 9000, 1));
  ASSERT_EQ(amy.Ask(), 'O');
  ASSERT_EQ(jane_elsewhere.Ask(), 'O');
  SaveTurn();
  EXPECT_EQ(ReadHostFile("user.dat"),
            PlayerFileBytes({MakePlayer("ZED", 12, 21, 2026, 5000, 4), MakePlayer("AMY", 12, 22, 2026, 4000, 2),
                             MakePlayer("JANE PLAYER", 12, 22, 2026, 3000, 1)}));
  EXPECT_EQ(amy.Ask('S'), 'y');
  EXPECT_EQ(jane_elsewhere.Ask('S'), 'y');
}

// A save that fails at any of its steps to the disk ends the program; the nodes whose turns it
// carried must not have been told they are saved, so that each saves its own.
TEST_F(TurnSaveTest, AFailedSaveLeavesTheWaitingNodesUnsaved) {
  struct Case {
    const char* name;
    void (*fault)(testing_support::FakeFileSystem&);
  };
  const Case cases[] = {
      {"the new file's sync", [](auto& files) { files.FailSync("newuser.dat"); }},
      {"the rename", [](auto& files) { files.FailRename("user.dat", platform::kDosAccessDenied); }},
      {"the directory's sync", [](auto& files) { files.FailSync("."); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitingNode amy(MakePlayer("AMY", 12, 22, 2026, 4000, 2));
    ASSERT_EQ(amy.Ask(), 'O');
    testing_support::FakeFileSystem files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      files.CopyFromHost(entry.path().filename().string());
    c.fault(files);
    EXPECT_NE(testing_support::ExitCodeOf([] { SaveTurn(); }), -1);
    EXPECT_EQ(amy.Ask('S'), 'n') << "told saved by a save that is not on the disk";
  }
}

}  // namespace
