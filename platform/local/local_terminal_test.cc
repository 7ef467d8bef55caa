/*
 * Runs the local terminal against a pseudo-terminal, so that modes, output bytes and keys can be
 * checked without a real console. The slave is opened as the terminal while the test plays the
 * emulator on the master: it reads there what a refresh or restore sent and writes there what a
 * keyboard would send. Terminal and screen are shared by the whole process, so the fixture closes
 * the terminal after each of its tests, and the crash is raised in a forked child.
 */
#include "platform/local/local_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/local/display.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "tests/support/fakes.h"

namespace platform {
namespace {

// A pseudo-terminal: the program side (slave) and the terminal emulator's side (master).
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    // A read of an empty master then fails at once instead of blocking, which lets Received count
    // its tries.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &cooked_), 0);
  }
  void TearDown() override {
    // Comes before the descriptors are closed, as restoring writes to the slave and sets its
    // modes.
    CloseLocalTerminal();
    close(slave_);
    close(master_);
  }
  // What the terminal received, waiting a little for the pty to pass it on.
  std::string Received(std::size_t at_least = 1) {
    std::string bytes;
    char chunk[4096];
    // Gives up after 200 pauses of 5 ms, about a second, and returns what has come by then.
    for (int tries = 0; tries < 200 && bytes.size() < at_least; ++tries) {
      ssize_t n;
      while ((n = read(master_, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
      if (bytes.size() < at_least) usleep(5000);
    }
    return bytes;
  }
  termios Modes() {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

TEST(LocalTerminalTest, PipesAreNoTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(OpenLocalTerminal(fds[0], fds[1]));
  EXPECT_FALSE(GetDisplay().attached());
  RestoreLocalTerminal();  // nothing to restore: harmless
  close(fds[0]);
  close(fds[1]);
}

TEST_F(PtyTest, OpenSetsRawModeAndRestoreBringsTheModesBack) {
  ASSERT_TRUE(OpenLocalTerminal(slave_, slave_));
  EXPECT_FALSE(OpenLocalTerminal(slave_, slave_));  // once only
  const termios raw = Modes();
  // Without ICANON a key arrives before Enter is pressed, without ISIG Ctrl-C arrives as a byte,
  // and VMIN and VTIME of 0 let a read return at once when no key waits.
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 0);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_TRUE(GetDisplay().attached());

  RestoreLocalTerminal();
  const termios restored = Modes();
  EXPECT_EQ(restored.c_lflag, cooked_.c_lflag);
  EXPECT_EQ(restored.c_iflag, cooked_.c_iflag);
  EXPECT_EQ(restored.c_cc[VMIN], cooked_.c_cc[VMIN]);

  ResumeLocalTerminal();
  EXPECT_EQ(Modes().c_lflag & ICANON, 0u);
}

TEST_F(PtyTest, MirrorsTheScreenAndReadsKeys) {
  ASSERT_TRUE(OpenLocalTerminal(slave_, slave_));
  Screen& screen = LocalScreen();
  screen.SetWindow(1, 1, 80, 25);
  screen.ClearWindow();
  screen.WriteText("Quizlord");
  RefreshDisplay();
  // A full draw sends at least one byte for each of the 80 x 25 cells, so fewer than 2000 bytes
  // are a picture still on its way.
  const std::string picture = Received(2000);
  EXPECT_EQ(picture.rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(picture.find("Quizlord"), std::string::npos);

  // The sequence of F10 and a plain letter: the function key is read as 0 followed by its PC scan
  // code 44h.
  ASSERT_EQ(write(master_, "\x1b[21~y", 6), 6);
  for (int tries = 0; tries < 200 && !GetKeyboard().KeyPressed(); ++tries) usleep(5000);
  EXPECT_EQ(GetKeyboard().ReadKey(), 0);
  EXPECT_EQ(GetKeyboard().ReadKey(), 0x44);
  EXPECT_EQ(GetKeyboard().ReadKey(), 'y');

  // Puts the cursor at absolute (1, 24); the refresh hands that position to the display, which
  // moves back to it on restore.
  screen.SetWindow(1, 24, 80, 25);
  RefreshDisplay();
  // Empties the pty, so that the next read holds the restore's bytes alone.
  Received();
  RestoreLocalTerminal();
  EXPECT_EQ(Received(), "\x1b[0m\x1b[?25h\x1b[24;1H");
  RestoreLocalTerminal();
  EXPECT_EQ(Received(0), "");
}

TEST_F(PtyTest, CrashRestoresTheTerminalAndStillEndsTheProgram) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit keeps the child out of the test framework's own exit work; 10 means the open failed,
    // 11 that the signal was survived.
    if (!OpenLocalTerminal(slave_, slave_)) _exit(10);
    LocalScreen().WriteText("before the crash");
    RefreshDisplay();
    raise(SIGSEGV);
    _exit(11);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string bytes = Received(2000);
  // The text left the cursor in row 1, yet the crash path moves it to row 25, unlike an ordinary
  // restore.
  EXPECT_NE(bytes.find("\x1b[0m\x1b[?25h\x1b[25;1H"), std::string::npos);
  EXPECT_NE(Modes().c_lflag & ICANON, 0u);
  EXPECT_NE(Modes().c_lflag & ECHO, 0u);
}

// A terminal too small for the screen that does not grow when asked: the door waits a moment
// for it, then for a key under its warning, both at the wait point (here on the fake clock).
TEST_F(PtyTest, TheWaitsForASmallTerminalGoThroughTheWaitPoint) {
  winsize small{};
  small.ws_row = 10;
  small.ws_col = 40;
  ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &small), 0);
  testing_support::FakeClock clock;
  testing_support::FakeSleeper sleeper{clock};
  const std::uint64_t before = clock.MonotonicMs();
  ASSERT_TRUE(OpenLocalTerminal(slave_, slave_));
  EXPECT_EQ(sleeper.paused_ms(), 300u) << "the moment given to grow";
  EXPECT_EQ(sleeper.descriptor_waits(), 1) << "the wait for the sysop's key";
  // The 300 ms to grow plus 5000 ms for the key.
  EXPECT_EQ(clock.MonotonicMs() - before, 5300u);
  EXPECT_NE(Received(100).find("This terminal has 40 columns and 10 rows."), std::string::npos);
}

}  // namespace
}  // namespace platform
