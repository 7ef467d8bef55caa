/*
 * Tests the terminal keyboard over a pipe: bytes written at one end are read as keys from the
 * other. Time comes from a fake clock tied to a fake sleeper, so the tests can state how long
 * ReadKey waited without real delays.
 */
#include "platform/local/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/local/keyboard.h"
#include "tests/support/fakes.h"

namespace platform {
namespace {

// Thrown from the sleeper's wait hook to get out of ReadKey, which loops until a key comes.
struct WaitedEnough {};

// A keyboard reading the far end of a pipe, on the fake clock.
class PipeKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    keyboard_.emplace(fds_[0]);
  }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Type(const char* bytes) { ASSERT_GT(write(fds_[1], bytes, strlen(bytes)), 0); }
  void HangUp() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  testing_support::FakeClock clock_;
  testing_support::FakeSleeper sleeper_{clock_};
  std::optional<TerminalKeyboard> keyboard_;
};

TEST_F(PipeKeyboard, ReadsKeysInThePcConvention) {
  EXPECT_FALSE(keyboard_->KeyPressed());
  Type("a\x1b[20~\x7f");
  ASSERT_TRUE(keyboard_->KeyPressed());
  // The sequence ESC [ 20 ~ is F9 and becomes two keys, 0 and the scan code; 0x7f becomes
  // backspace, 8.
  const std::uint8_t expected[] = {'a', 0, scan::kF9, 8};
  for (std::uint8_t key : expected) EXPECT_EQ(keyboard_->ReadKey(), key);
  EXPECT_FALSE(keyboard_->KeyPressed());
  EXPECT_EQ(sleeper_.waits(), 0);
}

TEST_F(PipeKeyboard, LoneEscapeIsWaitedForOnlyItsEscapeTime) {
  Type("\x1b");
  EXPECT_FALSE(keyboard_->KeyPressed());
  EXPECT_EQ(keyboard_->ReadKey(), 0x1b);
  EXPECT_EQ(clock_.MonotonicMs(), static_cast<std::uint64_t>(KeyDecoder::kEscapeTimeMs));
}

TEST_F(PipeKeyboard, ReadKeyWaitsForAKeyAtTheWaitPoint) {
  sleeper_.on_wait = [](testing_support::FakeSleeper& sleeper) {
    if (sleeper.waits() == 3) throw WaitedEnough{};
  };
  EXPECT_THROW(keyboard_->ReadKey(), WaitedEnough);
  EXPECT_GE(clock_.MonotonicMs(), 3000u);  // whole waits, no busy loop
}

TEST_F(PipeKeyboard, GoneTerminalGivesNoKeysAndReadKeyKeepsWaiting) {
  Type("q");
  // The byte written before the hang-up is still delivered. End of file is found only at the next
  // look, inside ReadKey, which must hand over the queued key all the same.
  HangUp();
  ASSERT_TRUE(keyboard_->KeyPressed());
  EXPECT_EQ(keyboard_->ReadKey(), 'q');
  EXPECT_FALSE(keyboard_->KeyPressed());
  EXPECT_TRUE(keyboard_->gone());
  sleeper_.on_wait = [](testing_support::FakeSleeper& sleeper) {
    if (sleeper.waits() == 2) throw WaitedEnough{};
  };
  EXPECT_THROW(keyboard_->ReadKey(), WaitedEnough);
  EXPECT_GE(clock_.MonotonicMs(), 2000u);
}

TEST(HeadlessKeyboardTest, NeverHasAKeyAndWaitsUntilEnded) {
  testing_support::FakeClock clock;
  testing_support::FakeSleeper sleeper(clock);
  // With null installed, GetKeyboard still gives a keyboard, one without keys whose ReadKey keeps
  // waiting.
  InstallKeyboard(nullptr);
  EXPECT_FALSE(GetKeyboard().KeyPressed());
  sleeper.on_wait = [](testing_support::FakeSleeper& s) {
    if (s.waits() == 5) throw WaitedEnough{};
  };
  EXPECT_THROW(GetKeyboard().ReadKey(), WaitedEnough);
  EXPECT_GE(clock.MonotonicMs(), 5000u);
}

}  // namespace
}  // namespace platform
