#include "platform/process/process_identity.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {
namespace {

TEST(ProcessIdentityTest, OnlyAProcessThatIsGoneIsNotRunning) {
  EXPECT_TRUE(ProcessRunning(CurrentProcessId()));
  EXPECT_TRUE(ProcessRunning(1)) << "another user's process counts";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(ProcessRunning(child));
  // Beyond the kernel's largest process id, and ids that name groups rather than a process.
  for (int pid : {999999999, 0, -1}) EXPECT_FALSE(ProcessRunning(pid)) << pid;
}

TEST(ProcessIdentityTest, RandomBytesFillTheWholeSpan) {
  std::array<std::uint8_t, 4096> first{};
  std::array<std::uint8_t, 4096> second{};
  ASSERT_TRUE(RandomBytes(first));
  ASSERT_TRUE(RandomBytes(second));
  EXPECT_NE(first, second);
  // A span left partly unfilled keeps zeros at its end; 64 zero bytes by chance are out of reach.
  EXPECT_NE(std::count(first.end() - 64, first.end(), 0), 64);
}

}  // namespace
}  // namespace platform
