// The save of a turn with the turns of the nodes waiting for it (waitturn.dat).
#include "game/session/turn_save.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "game/session/caller_lock_wait.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/shared_files_lock.h"
#include "game/store/waiting_turns.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/game_directory.h"
#include "tests/support/play_support.h"
#include "tests/support/waiting_node.h"

namespace {

using testing_support::FakeSleeper;
using testing_support::MakePlayer;
using testing_support::PlayerFileBytes;
using testing_support::ReadHostFile;
using testing_support::WaitingNode;

// Another node's save, in a child process, doing what the test tells it: 'L' takes the game's
// lock and keeps it, 'T' takes the turns offered (answering how many, '0' to '9'), 'S' saves
// them, marks them saved and lets go of the lock. Every command is answered once it is done.
class SavingNode {
 public:
  SavingNode() {
    int commands[2], answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) return;
    pid_ = testing_support::StartChild([=] {
      close(commands[1]);
      close(answers[0]);
      std::unique_ptr<SharedFilesLock> hold;
      char command;
      while (read(commands[0], &command, 1) == 1) {
        char reply = command;
        if (command == 'L') hold = std::make_unique<SharedFilesLock>(GameFiles());
        if (command == 'T') reply = static_cast<char>('0' + TakeWaitingTurns(GameFiles()).Count);
        if (command == 'S') {
          const WaitingTurns& turns = TakeWaitingTurns(GameFiles());
          SavePlayers(GameFiles(), turns.Records, turns.Count);
          MarkWaitingTurnsSaved();
          hold.reset();
        }
        if (write(answers[1], &reply, 1) != 1) return 1;
      }
      return 0;
    });
    close(commands[0]);
    close(answers[1]);
    commands_ = commands[1];
    answers_ = answers[0];
  }
  ~SavingNode() {
    close(commands_);
    close(answers_);
    if (pid_ > 0) testing_support::KillChild(pid_);
    if (pid_ > 0) testing_support::WaitChild(pid_);
  }
  char Ask(char command) const {
    if (write(commands_, &command, 1) != 1) return '?';
    pollfd waiting{answers_, POLLIN, 0};
    char reply = '?';
    if (poll(&waiting, 1, 10000) == 1 && read(answers_, &reply, 1) != 1) reply = '?';
    return reply;
  }

 private:
  int pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
};

class TurnSaveTest : public testing_support::PlayTest {
 protected:
  TurnSaveTest() {
    WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs");
    testing_support::WriteTurnBanks();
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

// A save that fails at any one of its steps, or is cut off there by a crash, leaves user.dat as it
// was or holding every turn the save carried, whatever a power loss then takes; and a waiting
// node told that its turn is saved, like a caller whose save returned, finds it there.
TEST_F(TurnSaveTest,
       ASaveFailedOrCutOffAnywhereLeavesUserDatWholeAndTellsNoOneOfATurnNotOnTheDisk) {
  using testing_support::FakeFileSystem;
  using Lost = FakeFileSystem::Lost;
  const std::string before = ReadHostFile("user.dat");
  const std::string saved = PlayerFileBytes({MakePlayer("ZED", 12, 21, 2026, 5000, 4),
                                             MakePlayer("AMY", 12, 22, 2026, 4000, 2),
                                             MakePlayer("JANE PLAYER", 12, 22, 2026, 3000, 1)});
  std::unique_ptr<WaitingNode> amy;
  auto prepare = [&](FakeFileSystem& files) {
    amy.reset();
    amy = std::make_unique<WaitingNode>(MakePlayer("AMY", 12, 22, 2026, 4000, 2));
    EXPECT_EQ(amy->Ask(), 'O');
    for (const auto& entry : std::filesystem::directory_iterator("."))
      files.CopyFromHost(entry.path().filename().string());
    LoadGameData();
    Game().Player.Score = 3000;
    Game().Player.DaysPlayed = 1;
  };
  auto run = [] { return testing_support::ExitCodeOf([] { SaveTurn(); }); };
  testing_support::ForEachFailureOrCrash(
      prepare, run, [&](FakeFileSystem& files, int exit_code, const std::string& what) {
        SCOPED_TRACE(what);
        const std::vector<std::string> unsynced = files.PutInPlaceUnsynced();
        EXPECT_EQ(std::count(unsynced.begin(), unsynced.end(), "user.dat"), 0)
            << "put in place before its data";
        const bool told = amy->Ask('S') == 'y';
        for (Lost lost : testing_support::kEveryPowerLoss) {
          SCOPED_TRACE("then a power loss " + std::to_string(static_cast<int>(lost)));
          const std::string left = files.OnDisk("user.dat", lost);
          EXPECT_TRUE(left == before || left == saved) << left.size() << " bytes";
          if (told) {
            EXPECT_EQ(left, saved) << "a waiting node was told its turn is saved";
          }
          if (exit_code == -1) {
            EXPECT_EQ(left, saved) << "the save returned";
          }
        }
      });
}

// The save of this node waits for another node's, which holds the lock past the wait's limit.
class TurnSaveWaitTest : public TurnSaveTest {
 protected:
  ~TurnSaveWaitTest() override {
    ServeCallerWhileWaiting(false);
    sleeper.on_wait = nullptr;
  }
  void HoldTheLock(SavingNode& node) {
    saving = &node;
    EXPECT_EQ(node.Ask('L'), 'L');
    ServeCallerWhileWaiting(true);
    started_ms = clock.MonotonicMs();
  }

  static inline SavingNode* saving = nullptr;
  static inline std::uint64_t started_ms = 0;
  static inline int steps = 0;
};

// The other node took this node's offer just after this one began to wait, and stores it once
// this one has waited past the limit. This node must not end with "try again later" while its
// turn is about to be stored: it waits for that save, and its turn is on the disk when it returns.
TEST_F(TurnSaveWaitTest, ANodeWhoseOfferASaveTookWaitsForThatSavePastTheLimit) {
  SavingNode other;
  HoldTheLock(other);
  steps = 0;
  sleeper.on_wait = [](FakeSleeper& sleeper) {
    if (++steps == 1) {
      EXPECT_EQ(saving->Ask('T'), '1');
    }
    if (sleeper.clock().MonotonicMs() - started_ms == kSharedFilesWaitLimitMs + 1000) {
      EXPECT_EQ(saving->Ask('S'), 'S');
    }
  };
  EXPECT_EQ(testing_support::ExitCodeOf([] { SaveTurn(); }), -1) << testing_support::ScreenText();
  EXPECT_GE(clock.MonotonicMs() - started_ms, kSharedFilesWaitLimitMs + 1000);
  EXPECT_EQ(testing_support::ScreenText().find("busy"), std::string::npos);
  EXPECT_EQ(ReadHostFile("user.dat"), PlayerFileBytes({MakePlayer("ZED", 12, 21, 2026, 5000, 4),
                                                       MakePlayer("JANE PLAYER", 12, 22, 2026, 3000, 1)}));
}

// Nobody took the offer: at the limit this node withdraws it, so that no save can store it after
// the caller was told, and says whether the turn is lost or kept in play for a later save.
TEST_F(TurnSaveWaitTest, ANodeWhoseOfferNobodyTookWithdrawsItAndSaysWhatBecomesOfTheTurn) {
  struct Case {
    bool in_play;
    const char* message;
  };
  for (const Case& c : {Case{false, kFilesBusyMessage}, Case{true, kTurnKeptFilesBusyMessage}}) {
    SCOPED_TRACE(c.in_play);
    if (c.in_play) {
      QuestionRecord questions[kQuestionKinds];
      BeginTurn(questions, false);
    }
    SavingNode other;
    HoldTheLock(other);
    testing_support::CatchProgramExit();
    EXPECT_EQ(testing_support::ExitCodeOf([] { SaveTurn(); }), 0);
    EXPECT_NE(testing_support::ScreenText().find(c.message), std::string::npos) << testing_support::ScreenText();
    EXPECT_EQ(saving->Ask('T'), '0') << "the offer is still there to be saved";
    ServeCallerWhileWaiting(false);
  }
}

}  // namespace
