// The door started the ways Linux BBS software starts a native door: on a pseudo-terminal that
// is its standard input and output (left in cooked mode with echo on), and with a connected
// socket whose descriptor DOOR32.SYS names. Each time the caller plays a whole turn.
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/tcp_line.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using e2e::FreshPtyModes;
using e2e::ReadFile;
using e2e::SameModes;
using e2e::Verdict;
using e2e::WriteFile;

class BbsLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = e2e::MakeGameDirectory();
    e2e::WriteTurnBanks(directory_);
  }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  // A caller on COM1 whose line is the door's standard input and output (its terminal).
  e2e::RunOptions StdioOptions() {
    WriteFile(directory_ + "/DOOR.SYS",
              testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {10, "Pat Pty"}, {19, "60"}, {20, "GR"}}));
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"STDIO.CFG"};
    options.env = {"QUIZLORD_COM1=stdio"};
    return options;
  }

  std::string directory_;
};

// From the title screen to the main menu.
void ToMainMenu(e2e::PtySession& door) {
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
}

// What the terminal shows after `keys` are typed at a prompt that echoes: the door's echo, and the
// terminal's own if it still echoed.
std::string EchoOf(e2e::PtySession& door, const std::string& keys) {
  std::size_t before = door.output().size();
  door.Type(keys);
  door.WaitFor([&](const e2e::EmulatedTerminal&) { return door.output().size() >= before + keys.size(); });
  return door.output().substr(before);
}

TEST_F(BbsLaunchTest, CallerPlaysOnThePseudoTerminalThatIsStandardInputAndOutput) {
  WriteFile(directory_ + "/DOOR.SYS",
            testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {4, "1"}, {10, "Pat Pty"},
                                          {15, "20"}, {19, "60"}, {20, "GR"}}));
  termios cooked = FreshPtyModes();
  ASSERT_TRUE(cooked.c_lflag & ECHO);
  ASSERT_TRUE(cooked.c_lflag & ICANON);

  e2e::RunOptions options;
  options.directory = directory_;
  options.args = {"STDIO.CFG"};  // the sample file
  options.env = {"QUIZLORD_COM1=stdio"};
  e2e::PtySession door(options);  // the door's terminal is the caller's, the test its emulator
  const e2e::EmulatedTerminal& screen = door.screen();

  auto type = [&door](const std::string& keys) { door.Type(keys); };
  auto wait_for = [&door](const std::string& text) {
    bool came = door.WaitForText(text);
    EXPECT_TRUE(came) << "waiting for '" << text << "':\n" << door.screen().Text();
    return came;
  };
  ASSERT_TRUE(wait_for("< Hit any key to continue >"));
  EXPECT_EQ(screen.Row(24), "") << "no status line on the caller's terminal";
  EXPECT_EQ(screen.Row(25), "");

  type(" ");
  ASSERT_TRUE(wait_for("Exit to BBS")) << "one key, no Enter";
  e2e::TurnDialogue turn(type, wait_for);
  ASSERT_TRUE(turn.Start("p", "a) Berlin  b) Paris  c) Rome"));
  EXPECT_EQ(EchoOf(door, "b"), "b") << "echoed once, by the door";
  ASSERT_TRUE(turn.Answer("\r", Verdict::kRight));
  ASSERT_TRUE(turn.Next("Water boils"));
  ASSERT_TRUE(turn.Answer("t\r", Verdict::kRight));
  ASSERT_TRUE(turn.Next("Who wrote Hamlet?"));
  EXPECT_EQ(EchoOf(door, "Shakespeare"), "Shakespeare");
  ASSERT_TRUE(turn.Answer("\r", Verdict::kRight));
  ASSERT_TRUE(turn.ToOffer());
  ASSERT_TRUE(turn.Decline());
  type("e");
  ASSERT_TRUE(wait_for("I hope we see you tomorrow!"));
  type(" ");
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);
  EXPECT_EQ(door.output().find(": ended: "), std::string::npos) << "the log's end line is not for the caller's screen";

  // The player was saved: the turn was played for real.
  EXPECT_NE(ReadFile(directory_ + "/user.dat").find("PAT PTY"), std::string::npos);

  // The terminal is handed back in the modes it came in (the master sees the pair's modes).
  termios after{};
  ASSERT_EQ(tcgetattr(door.master(), &after), 0);
  EXPECT_TRUE(SameModes(after, cooked)) << "lflag " << std::hex << after.c_lflag << " instead of " << cooked.c_lflag;
}

// Terminals that send Enter as CR LF or CR NUL: the LF or NUL is part of the Enter, so the pause
// after each answer still waits for a key of its own.
TEST_F(BbsLaunchTest, EnterAsCrLfOrCrNulDoesNotAnswerThePauseAfterIt) {
  e2e::PtySession door(StdioOptions());
  ASSERT_NO_FATAL_FAILURE(ToMainMenu(door));
  e2e::TurnDialogue turn(door);
  ASSERT_TRUE(turn.Start("p", "a) Berlin  b) Paris  c) Rome"));

  struct Answer {
    std::string keys;
    const char* next_question;
  };
  const Answer answers[] = {{"b\r\n", "Water boils"}, {std::string("t\r\0", 3), "Who wrote Hamlet?"}};
  for (const Answer& answer : answers) {
    ASSERT_TRUE(turn.Answer(answer.keys, Verdict::kRight));
    door.Serve(milliseconds(500));
    EXPECT_EQ(door.screen().Text().find(answer.next_question), std::string::npos)
        << "the pause was skipped:\n" << door.screen().Text();
    ASSERT_TRUE(turn.Next(answer.next_question));
  }
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);
}

// The BBS closes its side of the pseudo-terminal while the caller sits at the main menu.
TEST_F(BbsLaunchTest, PseudoTerminalClosedByTheBbsEndsTheDoor) {
  e2e::PtySession door(StdioOptions());
  ASSERT_NO_FATAL_FAILURE(ToMainMenu(door));
  door.HangUp();
  auto closed = steady_clock::now();
  EXPECT_EQ(door.WaitForExit(milliseconds(2000)), 0);
  EXPECT_LT(steady_clock::now() - closed, milliseconds(2000));
}

// A BBS that hands the door's own terminal over as DOOR32.SYS's handle 0: that terminal is then
// the caller's alone, no sysop's view is drawn on it, and it gets its modes back.
TEST_F(BbsLaunchTest, Door32HandleOfTheDoorsOwnTerminalMakesItTheCallersLine) {
  WriteFile(directory_ + "/DOOR32.SYS", "2\r\n0\r\n19200\r\nTest BBS\r\n1\r\nTy Tty\r\nTy\r\n20\r\n60\r\n1\r\n1\r\n");
  termios cooked = FreshPtyModes();
  e2e::RunOptions options;
  options.directory = directory_;
  options.args = {"DOOR32.CFG"};  // the sample file
  e2e::PtySession door(options);
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(24), "") << "no status line on the caller's terminal";
  EXPECT_EQ(door.screen().Row(25), "");
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
  door.Type("e");
  ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << door.screen().Text();
  door.Type(" ");
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(door.master(), &after), 0);
  EXPECT_TRUE(SameModes(after, cooked)) << "lflag " << std::hex << after.c_lflag << " instead of " << cooked.c_lflag;
}

// The caller's end of a TCP connection on the loopback address; the door's end is inherited.
class SocketCaller {
 public:
  SocketCaller() {
    if (!line_.ok()) throw std::runtime_error("no loopback connection");
  }
  int door_fd() const { return line_.door(); }
  void CloseDoorEnd() { line_.CloseDoorEnd(); }
  void Type(const std::string& keys) {
    ASSERT_EQ(send(line_.caller(), keys.data(), keys.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keys.size()));
  }
  // Reads what the door sends until `text` came after the last wait, keeping the sysop's
  // terminal drained; false when the time is up.
  bool WaitFor(const std::string& text, e2e::PtySession& door) {
    auto until = steady_clock::now() + std::chrono::seconds(10);
    while (received_.find(text, seen_) == std::string::npos) {
      if (steady_clock::now() >= until) return false;
      const std::string bytes = testing_support::ReadWaiting(line_.caller(), 10, closed_);
      AddText(bytes.data(), bytes.size());
      door.Serve(milliseconds(1));
    }
    seen_ = received_.find(text, seen_) + text.size();
    return true;
  }
  // True once the door closed its end.
  bool Closed(e2e::PtySession& door) {
    auto until = steady_clock::now() + std::chrono::seconds(5);
    while (steady_clock::now() < until) {
      testing_support::ReadWaiting(line_.caller(), 10, closed_);
      if (closed_) return true;
      door.Serve(milliseconds(1));
    }
    return false;
  }
  // What the door sent, without its ANSI control sequences (colour changes split the texts) and
  // without its telnet commands.
  const std::string& received() const { return received_; }
  // The door's telnet commands, in the order they came.
  const std::string& commands() const { return commands_; }

 private:
  void AddText(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      char b = bytes[i];
      // The telnet layer comes first: a reply may go out between any two bytes of the screen,
      // even inside an ANSI sequence, and the caller's client takes it out before its terminal.
      if (!command_.empty() || b == '\xff') {
        command_.push_back(b);
        if (command_ == "\xff\xff") {
          command_.clear();  // a doubled IAC is a data byte
        } else if (command_.size() == 3 || (command_.size() == 2 && static_cast<unsigned char>(b) < 251)) {
          commands_ += command_;
          command_.clear();
          continue;
        } else {
          continue;
        }
      }
      if (state_ == 0 && b == '\x1b') {
        state_ = 1;
      } else if (state_ == 1) {
        state_ = b == '[' ? 2 : 0;
      } else if (state_ == 2) {
        if (b >= 0x40 && b <= 0x7E) state_ = 0;  // the final byte of a control sequence
      } else {
        received_.push_back(b);
      }
    }
  }

  testing_support::TcpLine line_;
  bool closed_ = false;
  int state_ = 0;
  std::string received_;
  std::string command_;  // a telnet command still coming in
  std::string commands_;
  std::size_t seen_ = 0;
};

TEST_F(BbsLaunchTest, CallerPlaysOnTheSocketThatDoor32SysNames) {
  SocketCaller caller;
  WriteFile(directory_ + "/DOOR32.SYS", "2\r\n" + std::to_string(caller.door_fd()) +
                                            "\r\n0\r\nTest BBS 1.0\r\n12\r\nDee Socket\r\nDee\r\n20\r\n60\r\n1\r\n2\r\n");
  e2e::RunOptions options;
  options.directory = directory_;
  options.args = {"DOOR32.CFG"};  // the sample file
  e2e::PtySession door(options);  // the sysop's screen on the pseudo-terminal
  caller.CloseDoorEnd();          // the door holds it now, as after a BBS's exec

  // Comm type 2 is a telnet client's connection, negotiated by the BBS: the client's later
  // commands never reach the game. A window-size report of 336 x 24 (bytes 1, 80, 0, 24) before
  // the menu's P would, as keys, start the turn with the P and take the typed "p" as the first
  // letter of the answer.
  const std::string naws{'\xff', '\xfa', '\x1f', 1, 80, 0, 24, '\xff', '\xf0'};
  const std::string will_naws{'\xff', '\xfb', '\x1f'};
  auto type = [&](const std::string& keys) { caller.Type(keys == "p" ? naws + will_naws + keys : keys); };
  auto wait_for = [&caller, &door](const std::string& text) {
    bool came = caller.WaitFor(text, door);
    EXPECT_TRUE(came) << "waiting for '" << text << "'; the sysop sees:\n" << door.screen().Text();
    return came;
  };
  ASSERT_TRUE(wait_for("< Hit any key to continue >"));
  EXPECT_EQ(caller.commands(), "") << "no greeting: the BBS has negotiated";
  // The sysop's view runs beside the caller's, with the caller on node 2 at no given speed.
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(24).substr(0, 12), " DEE SOCKET ") << door.screen().Row(24);
  EXPECT_NE(door.screen().Row(25).find("115200"), std::string::npos) << door.screen().Row(25);

  ASSERT_TRUE(e2e::PlayTurnFromTheTitle(type, wait_for));
  EXPECT_EQ(caller.commands(), "\xff\xfe\x1f") << "the window size is refused";
  EXPECT_TRUE(caller.Closed(door)) << "the door hands the line back";
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);
}

}  // namespace
