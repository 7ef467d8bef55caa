// The door and the game allocate nothing once start-up is over: a whole local session, a turn,
// the scoreboard and a sysop chat included, runs with a preloaded counter of heap allocations.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <fstream>

#include "tests/e2e/pty_session.h"

namespace {

#ifdef QUIZLORD_ALLOC_PROBE

// The preloaded probe in the door adds to an eight-byte counter file in the game directory, and
// the test reads that file twice: at the title screen's pause and after the door has exited. Equal
// readings mean that no allocation function the probe replaces was called in between.
class AllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = e2e::MakeGameDirectory();
    counter_path_ = directory_ + "/allocations";
    // The probe opens this file without creating it and maps eight bytes, so it must exist at full
    // length before the door starts. The length is given because the text begins with a NUL.
    std::ofstream(counter_path_, std::ios::binary).write("\0\0\0\0\0\0\0\0", 8);
  }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  // The probe maps the file shared, so a read sees the count while the door still runs. A file
  // that cannot be read gives 0.
  std::uint64_t Allocations() {
    std::ifstream in(counter_path_, std::ios::binary);
    std::uint64_t count = 0;
    in.read(reinterpret_cast<char*>(&count), sizeof count);
    return count;
  }

  std::string directory_;
  std::string counter_path_;
};

TEST_F(AllocationTest, NothingIsAllocatedAfterStartUp) {
  e2e::RunOptions options;
  options.directory = directory_;
  options.args = {"DOOR.CFG", "/L"};
  options.env = {std::string("LD_PRELOAD=") + QUIZLORD_ALLOC_PROBE, "QUIZLORD_ALLOC_COUNT=" + counter_path_};
  e2e::PtySession door(options);
  ASSERT_TRUE(door.WaitForText("Please enter your name:")) << door.screen().Text();
  door.Type("Penny Probe\r");
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  // The door now waits for a key, so this reading takes in start-up and the typed name.
  std::uint64_t after_start = Allocations();

  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS"));
  door.Type("p");
  ASSERT_TRUE(door.WaitForText("Your Answer :"));
  // Right or wrong does not matter here, since only the pause after each answer is awaited.
  for (const char* answer : {"a\r", "t\r", "guess\r"}) {
    door.Type(answer);
    ASSERT_TRUE(door.WaitForText("Hit a key")) << door.screen().Text();
    door.Type(" ");
  }
  ASSERT_TRUE(door.WaitForText("(Y/N)")) << door.screen().Text();
  door.Type("n");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
  door.Type("v");
  ASSERT_TRUE(door.WaitForText("PENNY PROBE")) << door.screen().Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS"));
  door.Type("\x1b[21~");  // F10: a chat, a few words, ESC
  ASSERT_TRUE(door.WaitForText(" Chat Mode ")) << door.screen().Text();
  door.Type("hello there\r");
  ASSERT_TRUE(door.WaitForText("hello there")) << door.screen().Text();
  door.Type("\x1b");
  // Both conditions are needed: the menu's text alone would not show that the chat has closed.
  ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& screen) {
    return screen.Text().find("Exit to BBS") != std::string::npos && screen.Text().find("Chat Mode") == std::string::npos;
  })) << door.screen().Text();
  // A second turn on the same day is refused, which puts that path under the count too.
  door.Type("p");
  ASSERT_TRUE(door.WaitForText("Already played today"));
  door.Type(" e");
  ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!"));
  door.Type(" ");
  ASSERT_EQ(door.WaitForExit(), 0);

  EXPECT_GT(after_start, 0u) << "the counter saw nothing: the probe was not loaded";
  // Read after the exit, so allocations made while the door shuts down would show as well.
  EXPECT_EQ(Allocations(), after_start);
}

#endif

}  // namespace
