// A caller on an ordinary terminal over telnet: the door gets the connection as "telnet-fd:N", the
// caller's side is a telnet client of the test's own with an xterm-style terminal (libvterm, fed
// exactly the bytes that arrive, nothing adapted), and the sysop's screen runs on a
// pseudo-terminal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/tcp_line.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using e2e::ReadFile;

constexpr char kIac = '\xff';
constexpr char kWill = '\xfb';
constexpr char kWont = '\xfc';
constexpr char kDo = '\xfd';
constexpr char kDont = '\xfe';
constexpr char kSb = '\xfa';
constexpr char kSe = '\xf0';
constexpr char kNop = '\xf1';
constexpr char kEcho = 1;
constexpr char kSga = 3;
constexpr char kStatus = 5;
constexpr char kTtype = 24;
constexpr char kNaws = 31;
constexpr char kNewEnviron = 39;

std::string Cmd(char verb, char option) { return {kIac, verb, option}; }
std::string Naws(int columns, int rows) {
  return {kIac, kSb, kNaws, 0, static_cast<char>(columns), 0, static_cast<char>(rows), kIac, kSe};
}

// What a telnet client sends at connect: answers to the door's greeting, offers and requests of
// options the door does not support, and the window size and terminal type right away.
std::string ClientGreeting() {
  return Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) + Cmd(kWill, kNaws) + Cmd(kWill, kTtype) +
         Cmd(kDo, kStatus) + Cmd(kWill, kNewEnviron) + Naws(80, 24) +
         std::string{kIac, kSb, kTtype, 0} + "XTERM-256COLOR" + std::string{kIac, kSe};
}

// The caller: a telnet client. Telnet commands from the door are taken out and kept; everything
// else goes to the terminal as it came, and the terminal's answers go back.
class TelnetCaller {
 public:
  TelnetCaller(e2e::PtySession& door, bool utf8_terminal) : door_(door), screen_(24, 80, utf8_terminal) {}
  ~TelnetCaller() {
    if (fd_ >= 0) close(fd_);
  }

  // Takes the caller's end of the line and greets the door as a telnet client does.
  bool Connect(testing_support::TcpLine& line) {
    fd_ = line.HandOver();
    if (fd_ < 0) return false;
    Send(ClientGreeting());
    return true;
  }

  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && fd_ >= 0) {
      ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  bool Pump(int timeout_ms) {
    if (fd_ < 0) return false;
    bool closed = false;
    for (char b : testing_support::ReadWaiting(fd_, timeout_ms, closed)) Take(b);
    screen_.Feed(data_.data(), data_.size());
    data_.clear();
    if (closed) {
      close(fd_);
      fd_ = -1;
    }
    Send(screen_.TakeReplies());
    door_.Serve(milliseconds(1));
    return fd_ >= 0;
  }

  bool WaitForText(const std::string& text, milliseconds timeout = milliseconds(10000)) {
    auto until = steady_clock::now() + timeout;
    while (screen_.Text().find(text) == std::string::npos) {
      if (steady_clock::now() >= until) return false;
      Pump(10);
    }
    // The rest of the picture being sent.
    std::size_t seen = received_.size();
    while (Pump(100) && received_.size() != seen) seen = received_.size();
    return true;
  }

  const e2e::EmulatedTerminal& screen() const { return screen_; }
  const std::string& received() const { return received_; }  // data bytes, commands taken out
  const std::string& commands() const { return commands_; }   // each IAC command as sent

 private:
  void Take(char b) {
    if (!command_.empty()) {
      command_.push_back(b);
      bool done = false;
      if (command_.size() == 2) {
        if (b == kIac) {  // a doubled 255 is data
          data_.push_back(b);
          received_.push_back(b);
          command_.clear();
          return;
        }
        done = !(b == kWill || b == kWont || b == kDo || b == kDont || b == kSb);
      } else if (command_[1] == kSb) {
        done = command_.size() >= 2 && b == kSe && command_[command_.size() - 2] == kIac;
      } else {
        done = true;
      }
      if (done) {
        commands_ += command_;
        command_.clear();
      }
      return;
    }
    if (b == kIac) {
      command_.push_back(b);
      return;
    }
    data_.push_back(b);
    received_.push_back(b);
  }

  e2e::PtySession& door_;
  e2e::EmulatedTerminal screen_;
  int fd_ = -1;
  std::string command_;
  std::string data_;
  std::string received_;
  std::string commands_;
};

// A cell's colours as the PC's: the terminal's default colours are light grey on black, and a
// bold colour (how the caller gets a bright one) is the bright colour, as the sysop's 90-97.
int Foreground(const e2e::EmulatedTerminal& screen, int column, int row) {
  int colour = screen.Foreground(column, row);
  if (colour < 0) colour = 7;
  return colour < 8 && screen.Bold(column, row) ? colour + 8 : colour;
}
int Background(const e2e::EmulatedTerminal& screen, int column, int row) {
  int colour = screen.Background(column, row);
  return colour < 0 ? 0 : colour;
}

// Each cell's character and background, and the foreground where a character shows: the same
// on both terminals.
void ExpectSameCells(const e2e::EmulatedTerminal& caller, const e2e::EmulatedTerminal& local,
                     const char* picture) {
  SCOPED_TRACE(picture);
  int differences = 0;
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(caller.Row(row), local.Row(row)) << "row " << row;
    for (int column = 1; column <= 80 && differences < 5; ++column) {
      bool same = Background(caller, column, row) == Background(local, column, row) &&
                  (local.Blank(column, row) || Foreground(caller, column, row) == Foreground(local, column, row));
      if (same) continue;
      ++differences;
      ADD_FAILURE() << "colours of column " << column << " row " << row << ": caller "
                    << Foreground(caller, column, row) << " on " << Background(caller, column, row)
                    << ", sysop " << Foreground(local, column, row) << " on " << Background(local, column, row);
    }
  }
}

class TelnetCallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = e2e::MakeGameDirectory();
    e2e::WriteTurnBanks(directory_);
    e2e::WriteFile(directory_ + "/DOOR.SYS",
                   testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, "1"}, {10, "Tess Telnet"},
                                                 {11, "Testville"}, {15, "20"}, {19, "60"}, {20, "GR"}, {36, "Tess"}}));
  }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  e2e::RunOptions Options(const std::string& utf8) {
    EXPECT_TRUE(line_.ok()) << "no loopback TCP connection";
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG"};
    options.env = {line_.Setting("telnet-fd"), "QUIZLORD_COM1_UTF8=" + utf8};
    return options;
  }

  // Waits for `text` on both screens.
  void WaitForBoth(TelnetCaller& caller, e2e::PtySession& door, const std::string& text) {
    ASSERT_TRUE(caller.WaitForText(text)) << caller.screen().Text();
    ASSERT_TRUE(door.WaitForText(text)) << door.screen().Text();
  }

  // From the connection past the title screen to the main menu.
  void ToMainMenu(TelnetCaller& caller, e2e::PtySession& door) {
    ASSERT_TRUE(caller.Connect(line_));
    WaitForBoth(caller, door, "< Hit any key to continue >");
    caller.Send(" ");
    WaitForBoth(caller, door, "Exit to BBS");
  }

  std::string directory_;
  testing_support::TcpLine line_;
};

TEST_F(TelnetCallerTest, Utf8TerminalSeesTheSysopsPictureAndPlaysATurn) {
  e2e::PtySession door(Options("auto"));
  TelnetCaller caller(door, true);
  ASSERT_TRUE(caller.Connect(line_));

  WaitForBoth(caller, door, "< Hit any key to continue >");
  ExpectSameCells(caller.screen(), door.screen(), "title");
  caller.Send(" ");
  WaitForBoth(caller, door, "Exit to BBS");
  ExpectSameCells(caller.screen(), door.screen(), "main menu");

  caller.Send("p");
  WaitForBoth(caller, door, "What is the capital of France?");
  ExpectSameCells(caller.screen(), door.screen(), "turn");
  EXPECT_EQ(caller.screen().Row(14).rfind("│  What is the capital of France?", 0), 0u)
      << "box drawing as itself: " << caller.screen().Row(14);
  EXPECT_EQ(caller.received().find("\xb3"), std::string::npos) << "no code page 437 byte reached the caller";

  // Answers with the Backspace key as most terminals send it (DEL), and telnet commands among
  // the keys: a NOP, a window-size report, a repeated offer of an option already refused.
  caller.Send("c\x7f" "b" + std::string{kIac, kNop} + "\r");
  WaitForBoth(caller, door, e2e::kRightAnswer);
  caller.Send(" ");
  WaitForBoth(caller, door, "Water boils");
  caller.Send("f\x7f" + Naws(100, 40) + "t\r");
  WaitForBoth(caller, door, e2e::kRightAnswer);
  caller.Send(" ");
  WaitForBoth(caller, door, "Who wrote Hamlet?");
  caller.Send("Shakx\x7f" + Cmd(kWill, kNaws) + "esp" + Cmd(kDo, kStatus) + "earz\x7f\x7f" "re\r");
  WaitForBoth(caller, door, e2e::kRightAnswer);
  ExpectSameCells(caller.screen(), door.screen(), "an answer judged");
  caller.Send(" ");
  WaitForBoth(caller, door, "(Y/N)");
  EXPECT_NE(caller.received().find("Congratulations, you answered all three correctly"), std::string::npos);
  caller.Send("n");
  WaitForBoth(caller, door, "Exit to BBS");

  caller.Send("v");
  WaitForBoth(caller, door, "TESS TELNET");
  ExpectSameCells(caller.screen(), door.screen(), "scoreboard");

  // The stored score is the three right answers' 3000 and the bonus of 2000 for all three, plus
  // a time bonus of at most 600; the scoreboard shows that figure.
  std::string players = ReadFile(directory_ + "/user.dat");
  std::int64_t score = -1;
  for (std::size_t at = 0; at + 40 <= players.size(); at += 40) {
    if (players.compare(at, 12, "\x0bTESS TELNET") != 0) continue;
    score = 0;
    for (int i = 3; i >= 0; --i) score = score * 256 + static_cast<unsigned char>(players[at + 32 + i]);
  }
  EXPECT_GE(score, 5000);
  EXPECT_LE(score, 5600);
  EXPECT_NE(caller.screen().Text().find(std::to_string(score)), std::string::npos) << caller.screen().Text();

  // The door's side of the negotiation: its greeting, then one refusal for each option the
  // client asked for, whatever the client repeated.
  std::multiset<std::string> replies;
  const std::string& commands = caller.commands();
  ASSERT_EQ(commands.size() % 3, 0u) << "only three-byte commands";
  for (std::size_t i = 9; i < commands.size(); i += 3) replies.insert(commands.substr(i, 3));
  EXPECT_EQ(commands.substr(0, 9), Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kDo, kSga));
  EXPECT_EQ(replies, (std::multiset<std::string>{Cmd(kDont, kNaws), Cmd(kDont, kTtype), Cmd(kWont, kStatus),
                                                 Cmd(kDont, kNewEnviron)}));
}

// A form feed is a line feed to an xterm-style terminal: the chat must clear the screen in a way
// that terminal obeys, or it is drawn over the menu.
TEST_F(TelnetCallerTest, ChatOnAnOrdinaryTerminalShowsOnlyTheChat) {
  e2e::PtySession door(Options("on"));
  TelnetCaller caller(door, true);
  ASSERT_NO_FATAL_FAILURE(ToMainMenu(caller, door));

  door.Type("\x1b[21~");  // F10
  door.Type("Hello Tess");
  ASSERT_TRUE(caller.WaitForText("Hello Tess")) << caller.screen().Text();
  caller.Send("Hi there");
  ASSERT_TRUE(caller.WaitForText("Hi there")) << caller.screen().Text();
  std::string bar;
  for (int i = 0; i < 32; ++i) bar += "═";
  bar += "[ Chat Mode ]";
  for (int i = 0; i < 35; ++i) bar += "═";
  for (int row = 1; row <= 24; ++row) {
    const std::string expected = row == 1 ? "Hello Tess" : row == 11 ? bar : row == 12 ? "Hi there" : "";
    EXPECT_EQ(caller.screen().Row(row), expected) << "row " << row << ":\n" << caller.screen().Text();
  }

  door.Type("\x1b");
  ASSERT_TRUE(caller.WaitForText("Exit to BBS")) << caller.screen().Text();
  EXPECT_EQ(caller.screen().Text().find("Chat Mode"), std::string::npos) << caller.screen().Text();
}

TEST_F(TelnetCallerTest, CodePage437TerminalGetsThePageItself) {
  e2e::PtySession door(Options("auto"));
  TelnetCaller caller(door, false);
  ASSERT_NO_FATAL_FAILURE(ToMainMenu(caller, door));
  caller.Send("p");
  WaitForBoth(caller, door, "What is the capital of France?");
  EXPECT_NE(caller.received().find("\xb3"), std::string::npos) << "the box's side as its byte";
  EXPECT_EQ(caller.received().find("\xe2\x94\x82"), std::string::npos) << "nothing translated";
  // The check's character was erased: the screen before the first clear held nothing of it.
  EXPECT_EQ(caller.received().rfind("\r\xc3\xa9\x1b[6n", 0), 0u);
  EXPECT_EQ(caller.received().find("\r  \r"), 7u);
}

}  // namespace
