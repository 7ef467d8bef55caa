// The door session's wait for another node's hold of the game's lock.
#include "game/session/caller_lock_wait.h"

#include <gtest/gtest.h>

#include "door/console/door_input.h"
#include "door/session/door_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/file_lock.h"
#include "platform/local/keyboard.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::DirectorySnapshot;
using testing_support::MakePlayer;
using testing_support::ScreenText;

// Another node's hold: a second open of the lock file conflicts with this process's own.
platform::FileLock other_node;
std::uint64_t release_at_ms = 0;

void ReleaseOnTime(testing_support::FakeSleeper& sleeper) {
  if (sleeper.clock().MonotonicMs() >= release_at_ms) other_node.Release();
}

class SharedFilesLockWaitTest : public testing_support::PlayTest {
 protected:
  SharedFilesLockWaitTest() {
    testing_support::WritePlayerFile({MakePlayer("ANN", 12, 21, 2026, 500)});
    EXPECT_EQ(other_node.Acquire(kSharedFilesLockName), 0);
    ServeCallerWhileWaiting(true);
    started_ms = clock.MonotonicMs();
  }
  ~SharedFilesLockWaitTest() override {
    ServeCallerWhileWaiting(false);
    other_node.Release();
  }

  // A save that has to wait for the other node; its exit code as RunUntilExit gives it.
  int SaveWhileHeld() {
    try {
      SavePlayer(Game().Files, MakePlayer("BOB", 12, 22, 2026, 900));
    } catch (const testing_support::ProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }

  std::uint64_t WaitedMs() { return clock.MonotonicMs() - started_ms; }

  std::uint64_t started_ms = 0;
};

TEST_F(SharedFilesLockWaitTest, AHoldPastTheLimitEndsTheSessionWithNothingWritten) {
  const std::string before = DirectorySnapshot();
  EXPECT_EQ(SaveWhileHeld(), 0);
  EXPECT_GE(WaitedMs(), kSharedFilesWaitLimitMs);
  // The limit, the one-second pause after the message and at most one step over.
  EXPECT_LE(WaitedMs(), kSharedFilesWaitLimitMs + 1000 + kSharedFilesServeMs);
  EXPECT_GT(sleeper.paused_ms(), 0u) << "the wait did not go through the wait point";
  EXPECT_NE(ScreenText().find(kFilesBusyMessage), std::string::npos) << ScreenText();
  EXPECT_EQ(DirectorySnapshot(), before);
}

// Keys typed while the door waits stay for the game; the save goes on once the holder lets go.
TEST_F(SharedFilesLockWaitTest, TheWaitEndsWhenTheHolderLetsGoAndKeepsTheKeysTyped) {
  release_at_ms = started_ms + 2000;
  sleeper.on_wait = ReleaseOnTime;
  keyboard.Type("yn");
  EXPECT_EQ(SaveWhileHeld(), -1);
  EXPECT_GE(WaitedMs(), 2000u);
  EXPECT_LT(WaitedMs(), kSharedFilesWaitLimitMs);
  EXPECT_EQ(testing_support::ReadPlayerFile().size(), 2u);
  EXPECT_EQ(DoorReadKey(), 'y');
  EXPECT_EQ(DoorReadKey(), 'n');
}

// A waiting node sleeps on the lock and wakes only to serve its caller, not to try the lock again
// and again: over a long hold it tries it about once a second, so that a thousand waiting nodes
// leave the machine to the holder.
TEST_F(SharedFilesLockWaitTest, AWaitingNodeWakesOnlyToServeItsCaller) {
  release_at_ms = started_ms + 20'000;
  sleeper.on_wait = ReleaseOnTime;
  EXPECT_EQ(SaveWhileHeld(), -1);
  EXPECT_EQ(testing_support::ReadPlayerFile().size(), 2u);
  EXPECT_GE(WaitedMs(), 20'000u);
  EXPECT_LE(sleeper.lock_waits(), 20 + 1);
}

// The sysop's keys act during the wait: F9 ends the session at the first serving of the caller.
TEST_F(SharedFilesLockWaitTest, TheSysopsF9EndsTheWait) {
  const std::string before = DirectorySnapshot();
  keyboard.TypeExtended(platform::scan::kF9);
  EXPECT_EQ(SaveWhileHeld(), 0);
  EXPECT_LE(WaitedMs(), static_cast<std::uint64_t>(kSharedFilesServeMs));
  EXPECT_EQ(ScreenText().find(kFilesBusyMessage), std::string::npos);
  EXPECT_EQ(DirectorySnapshot(), before);
}

// The caller's time running out during the wait ends the session as at a prompt.
TEST_F(SharedFilesLockWaitTest, TheTimeLimitRunsDuringTheWait) {
  Door().MinutesAllowed = 1;
  Door().StartTime = {9, 59, 10};  // 50 seconds ago: the minute is up 10 seconds into the wait
  EXPECT_EQ(SaveWhileHeld(), 0);
  EXPECT_GE(WaitedMs(), 10'000u);
  EXPECT_LE(WaitedMs(), 10'000u + 1000 + kSharedFilesServeMs);
  EXPECT_NE(ScreenText().find("Sorry, your time has expired!"), std::string::npos) << ScreenText();
  EXPECT_EQ(ScreenText().find(kFilesBusyMessage), std::string::npos);
}

}  // namespace
