// The lock's wait for another node's hold through the waiter installed in it, without the door.
#include "game/store/shared_files_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/file_lock.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace {

// A waiter that counts its services and, asked to end, throws with the message.
struct Ended {
  std::string message;
};
class RecordingWaiter final : public SharedFilesWaiter {
 public:
  void Serve() override { ++served; }
  [[noreturn]] void EndFilesBusy(const char* message) override { throw Ended{message}; }

  int served = 0;
};

// A limit that waits `patience` more steps past kSharedFilesWaitLimitMs, then gives up with the
// turn kept (as the turn's save does).
class CountedLimit final : public LockWaitLimit {
 public:
  explicit CountedLimit(int patience) : patience_(patience) {}
  const char* GiveUp() override { return --patience_ < 0 ? kTurnKeptFilesBusyMessage : nullptr; }

 private:
  int patience_;
};

platform::FileLock other_node;  // another node's hold: a second open conflicts with this one's
std::uint64_t release_at_ms = 0;

void ReleaseOnTime(testing_support::FakeSleeper& sleeper) {
  if (sleeper.clock().MonotonicMs() >= release_at_ms) other_node.Release();
}

class SharedFilesLockTest : public ::testing::Test {
 protected:
  SharedFilesLockTest() {
    EXPECT_EQ(other_node.Acquire(kSharedFilesLockName), 0);
    SharedFilesLock::InstallWaiter(&waiter);
    started_ms = clock.MonotonicMs();
  }
  ~SharedFilesLockTest() override {
    SharedFilesLock::InstallWaiter(nullptr);
    sleeper.on_wait = nullptr;
    other_node.Release();
  }

  std::uint64_t WaitedMs() { return clock.MonotonicMs() - started_ms; }

  testing_support::TempDir directory;
  testing_support::FakeClock clock;
  testing_support::FakeSleeper sleeper{clock};
  RecordingWaiter waiter;
  std::uint64_t started_ms = 0;
};

TEST_F(SharedFilesLockTest, AHoldPastTheLimitEndsThroughTheWaiterWithTheLimitsMessage) {
  struct Case {
    const char* name;
    int patience;  // -1: no limit of the holder's
    std::string message;
    std::uint64_t least_ms;
  };
  const Case cases[] = {
      {"no limit", -1, kFilesBusyMessage, kSharedFilesWaitLimitMs},
      {"a limit that waits on three more steps", 3, kTurnKeptFilesBusyMessage,
       kSharedFilesWaitLimitMs + 3 * kSharedFilesServeMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    waiter.served = 0;
    started_ms = clock.MonotonicMs();
    std::string ended;
    try {
      if (c.patience < 0) {
        SharedFilesLock lock{GameFiles()};
      } else {
        CountedLimit limit(c.patience);
        SharedFilesLock lock(GameFiles(), limit);
      }
    } catch (const Ended& end) {
      ended = end.message;
    }
    EXPECT_EQ(ended, c.message);
    EXPECT_GE(WaitedMs(), c.least_ms);
    EXPECT_LE(WaitedMs(), c.least_ms + kSharedFilesServeMs);
    // Served once a step, the step that gave up included.
    EXPECT_GE(waiter.served, static_cast<int>(c.least_ms / kSharedFilesServeMs) - 1);
    EXPECT_LE(waiter.served, static_cast<int>(c.least_ms / kSharedFilesServeMs) + 1);
    EXPECT_EQ(SharedFilesLock::Hold(), 0u);
  }
}

TEST_F(SharedFilesLockTest, TheWaitEndsWhenTheHolderLetsGoHavingServedTheWaiterMeanwhile) {
  release_at_ms = started_ms + 3000;
  sleeper.on_wait = ReleaseOnTime;
  {
    SharedFilesLock lock{GameFiles()};
    EXPECT_NE(SharedFilesLock::Hold(), 0u);
  }
  EXPECT_GE(WaitedMs(), 3000u);
  EXPECT_LT(WaitedMs(), kSharedFilesWaitLimitMs);
  EXPECT_GE(waiter.served, 2);
  EXPECT_LE(waiter.served, 3);
}

}  // namespace
