// Signals that end the door on the sysop's terminal: whichever arrives, the terminal is left in
// the modes it had before the door started.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/e2e/pty_session.h"

namespace {

using e2e::PtySession;

// The modes of a terminal nobody has changed yet: what forkpty gives the program at its start.
termios FreshTerminalModes() {
  int master = -1, slave = -1;
  termios modes{};
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(tcgetattr(master, &modes), 0);
  close(slave);
  close(master);
  return modes;
}

void ExpectSameModes(const termios& expected, const termios& actual) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_cflag, expected.c_cflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
  EXPECT_EQ(std::memcmp(actual.c_cc, expected.c_cc, sizeof actual.c_cc), 0);
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Colours back to normal and the cursor shown: how the door hands the terminal back.
constexpr char kResetSequence[] = "\x1b[0m\x1b[?25h";

class EndingSignalsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { directory_ = e2e::MakeGameDirectory(); }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  // Starts the door, waits for the main menu with the status line drawn and the terminal raw,
  // and sends `signal_number`. Returns the length of the output before the signal.
  std::size_t RunToMenuAndSignal(PtySession& door, int signal_number) {
    e2e::LogOnToMenu(door);
    EXPECT_NE(door.screen().Row(25), "") << "no status line";
    termios during{};
    EXPECT_TRUE(door.Modes(during));
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u) << "the door did not put the terminal in raw mode";
    std::size_t before = door.output().size();
    kill(door.pid(), signal_number);
    return before;
  }

  e2e::RunOptions Options() {
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG", "/L"};
    return options;
  }

  std::string directory_;
};

// SIGHUP, SIGINT, SIGQUIT and SIGTERM end the door as a lost carrier does: the exit handler
// runs once (the status rows cleared, the terminal reset once), the exit code is 0.
class EndSignalTest : public EndingSignalsTest {};

TEST_P(EndSignalTest, EndsCleanlyAndRestoresTheTerminal) {
  const termios fresh = FreshTerminalModes();
  PtySession door(Options());
  std::size_t before = RunToMenuAndSignal(door, GetParam());
  EXPECT_EQ(door.WaitForExit(), 0) << door.screen().Text();
  EXPECT_EQ(door.exit_signal(), 0);
  termios after{};
  ASSERT_TRUE(door.Modes(after));
  ExpectSameModes(fresh, after);
  EXPECT_EQ(door.screen().Row(24), "");
  EXPECT_EQ(door.screen().Row(25), "");
  EXPECT_EQ(CountOf(door.output().substr(before), kResetSequence), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A crash signal ends the program with that signal, after the terminal has been put back.
class CrashSignalTest : public EndingSignalsTest {};

TEST_P(CrashSignalTest, DiesByTheSignalWithTheTerminalRestored) {
  const termios fresh = FreshTerminalModes();
  PtySession door(Options());
  std::size_t before = RunToMenuAndSignal(door, GetParam());
  EXPECT_EQ(door.WaitForExit(), -1);
  EXPECT_EQ(door.exit_signal(), GetParam());
  termios after{};
  ASSERT_TRUE(door.Modes(after));
  ExpectSameModes(fresh, after);
  EXPECT_EQ(CountOf(door.output().substr(before), kResetSequence), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignalTest, ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
