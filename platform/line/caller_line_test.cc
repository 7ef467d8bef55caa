#include "platform/line/caller_line.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/line/serial_wire.h"

namespace {

using platform::FdWire;

// The BBS's descriptors as a wire leaves them at the end: a pipe shared with the BBS blocking
// again, a pseudo-terminal in the cooked mode it came in.
TEST(CallerLineTest, WireOnTheBbsDescriptorsGivesTheirFlagsAndModesBack) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  ASSERT_TRUE(cooked.c_lflag & ECHO);

  {
    FdWire pipe_wire;
    pipe_wire.Open(pipe_fds[0], pipe_fds[0]);
    FdWire pty_wire;
    pty_wire.Open(slave, slave);
    EXPECT_NE(fcntl(pipe_fds[0], F_GETFL) & O_NONBLOCK, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON), 0u) << "raw for the session";

    platform::RestoreLineModes();
    EXPECT_EQ(fcntl(pipe_fds[0], F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(after.c_iflag, cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], cooked.c_cc[VMIN]);
  }  // the wires close descriptors above 2 themselves
  close(pipe_fds[1]);
  close(master);
}

// An empty read on a terminal line is no byte yet, never the end of the line.
TEST(CallerLineTest, TerminalLineWithoutBytesKeepsItsCarrier) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FdWire wire;
  wire.Open(slave, slave);
  // What a BBS's own raw mode can leave: reads that return at once with nothing.
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  tcsetattr(slave, TCSANOW, &modes);
  std::uint8_t byte = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wire.Read(&byte, 1), 0u);
  usleep(2000);
  EXPECT_TRUE(wire.Carrier());
  ASSERT_EQ(write(master, "k", 1), 1);
  usleep(2000);
  EXPECT_EQ(wire.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'k');
  platform::RestoreLineModes();
  close(master);
}

TEST(CallerLineTest, StdioIsTheCallersLineWhenAPortSaysSo) {
  const struct {
    const char* setting;
    bool callers_line;
  } kCases[] = {{"stdio", true}, {"fd:0", true}, {"fd:1", true},
                {"fd:5", false}, {"/dev/ttyS0", false}, {"listen:127.0.0.1:2323", false}};
  for (const char* variable : {"QUIZLORD_COM1", "QUIZLORD_COM2", "QUIZLORD_COM3", "QUIZLORD_COM4"}) {
    unsetenv(variable);
  }
  EXPECT_FALSE(platform::StdioIsCallersLine());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting);
    setenv("QUIZLORD_COM3", c.setting, 1);
    EXPECT_EQ(platform::StdioIsCallersLine(), c.callers_line);
  }
  unsetenv("QUIZLORD_COM3");
}

}  // namespace
