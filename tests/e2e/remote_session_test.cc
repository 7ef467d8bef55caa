// The door with a remote caller: the caller's line is a TCP connection the door inherits (COM1
// as "fd:N"), an independent terminal emulator plays the caller's terminal and
// the sysop's local screen runs on a pseudo-terminal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/tcp_line.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The caller: a TCP connection to the door and a terminal that renders what arrives and
// answers the cursor position request.
class Caller {
 public:
  explicit Caller(e2e::PtySession& door) : door_(door), screen_(25, 80) {}
  ~Caller() { HangUp(); }

  // Takes the caller's end of `line` once the door runs with the other end.
  bool Connect(testing_support::TcpLine& line) {
    fd_ = line.HandOver();
    PumpLocal();
    return fd_ >= 0;
  }

  // One key and the line drops at once, while the door is still answering it.
  void TypeAndHangUp(char key) {
    ASSERT_EQ(send(fd_, &key, 1, MSG_NOSIGNAL), 1);
    HangUp();
  }

  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Sends `bytes`, keeping both screens served while the line is full.
  void Type(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && fd_ >= 0) {
      pollfd pfd{fd_, POLLOUT, 0};
      if (poll(&pfd, 1, 10) > 0) {
        ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) done += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) return;
      }
      Pump(0);
    }
  }

  // Reads what the door sent for up to `timeout_ms`; false once the door closed the line.
  bool Pump(int timeout_ms) {
    if (fd_ < 0) return false;
    const std::string bytes = testing_support::ReadWaiting(fd_, timeout_ms, closed_);
    received_ += bytes;
    const std::string shown = AsBbsTerminal(bytes);
    screen_.Feed(shown.data(), shown.size());
    std::string replies = screen_.TakeReplies();
    if (!replies.empty()) send(fd_, replies.data(), replies.size(), MSG_NOSIGNAL);
    PumpLocal();
    return !closed_;
  }

  // Until `predicate(screen)` holds; then the rest of the screen being sent is read too.
  template <typename Predicate>
  bool WaitFor(Predicate predicate, milliseconds timeout = milliseconds(10000)) {
    auto until = steady_clock::now() + timeout;
    while (!predicate(screen_)) {
      if (steady_clock::now() >= until) return false;
      Pump(10);
    }
    Settle();
    return true;
  }

  // Once the text is there, the rest of the screen being sent is read too.
  bool WaitForText(const std::string& text, milliseconds timeout = milliseconds(10000)) {
    auto until = steady_clock::now() + timeout;
    while (screen_.Text().find(text) == std::string::npos) {
      if (steady_clock::now() >= until) return false;
      Pump(10);
    }
    Settle();
    return true;
  }

  // Reads until the door has sent nothing for a moment.
  void Settle() {
    auto until = steady_clock::now() + std::chrono::seconds(2);
    std::size_t seen = received_.size();
    while (Pump(100) && steady_clock::now() < until && received_.size() != seen) seen = received_.size();
  }

  // Until the door closes the line.
  bool WaitForClose(milliseconds timeout) {
    auto until = steady_clock::now() + timeout;
    while (Pump(10)) {
      if (steady_clock::now() >= until) return false;
    }
    return true;
  }

  const e2e::EmulatedTerminal& screen() const { return screen_; }
  const std::string& received() const { return received_; }

 private:
  // What a BBS terminal shows, in the terms of the emulator: a clear screen also homes the
  // cursor (ESC "[2J" does not on a VT-style terminal), and each code page 437 character above
  // 127 is one cell, shown here as '#'.
  std::string AsBbsTerminal(std::string bytes) {
    bytes = pending_ + bytes;
    pending_.clear();
    static const std::string kClear = "\x1b[2J";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && bytes.size() - i < kClear.size() &&
          kClear.compare(0, bytes.size() - i, bytes, i, std::string::npos) == 0) {
        pending_ = bytes.substr(i);  // maybe a clear split across reads
        break;
      }
      if (bytes.compare(i, kClear.size(), kClear) == 0) {
        out += kClear + "\x1b[H";
        i += kClear.size() - 1;
      } else if (bytes[i] == '\x0c') {
        out += kClear + "\x1b[H";  // a form feed clears the screen too
      } else {
        out.push_back(static_cast<unsigned char>(bytes[i]) >= 0x80 ? '#' : bytes[i]);
      }
    }
    return out;
  }

  void PumpLocal() {
    door_.Serve(milliseconds(1));
  }

  e2e::PtySession& door_;
  e2e::EmulatedTerminal screen_;
  int fd_ = -1;
  bool closed_ = false;
  std::string received_;
  std::string pending_;
};

// DOOR.SYS for a caller on COM1 at 38400 bps; `graphics` is line 20 ("GR" for ANSI).
std::string DoorSys(const std::string& graphics) {
  return testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, "1"}, {10, "Rita Remote"},
                                       {11, "Testville"}, {12, "555-0100"}, {15, "20"}, {19, "60"},
                                       {20, graphics}, {36, "Rita"}});
}

std::string Snapshot(const std::string& directory) {
  std::string command = "cd '" + directory + "' && ls -l --time-style=+%s.%N . && cat * 2>/dev/null | md5sum";
  std::string listing;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) listing.append(buffer, n);
  pclose(pipe);
  return listing;
}

class RemoteSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = e2e::MakeGameDirectory(); }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  e2e::RunOptions Options(const std::string& graphics) {
    e2e::WriteFile(directory_ + "/DOOR.SYS", DoorSys(graphics));
    EXPECT_TRUE(line_.ok()) << "no loopback TCP connection";
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG"};
    options.env = {line_.Setting()};
    return options;
  }

  // From the connection to the main menu of an ANSI caller.
  void ToMainMenu(Caller& caller) {
    ASSERT_TRUE(caller.Connect(line_));
    ASSERT_TRUE(caller.WaitForText("< Hit any key to continue >")) << caller.screen().Text();
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitForText("Exit to BBS")) << caller.screen().Text();
  }

  std::string directory_;
  testing_support::TcpLine line_;
};

// The local row with every character above ASCII as '#', as the caller's rows are kept.
std::string AsciiRow(const e2e::EmulatedTerminal& screen, int row) {
  std::string text = screen.Row(row);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(text[i]);
    } else if ((b & 0xC0) != 0x80) {
      out.push_back('#');  // the first byte of a UTF-8 sequence
    }
  }
  return out;
}

void ExpectSameRows(const e2e::EmulatedTerminal& remote, const e2e::EmulatedTerminal& local) {
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(remote.Row(row), AsciiRow(local, row)) << "row " << row;
}

TEST_F(RemoteSessionTest, CallerPlaysFromTheAnsiCheckToTheExitScreen) {
  e2e::PtySession door(Options("NG"));
  Caller caller(door);
  ASSERT_TRUE(caller.Connect(line_));

  // ANSI is off in the drop file: the terminal answers the probe, and the caller is asked.
  ASSERT_TRUE(caller.WaitForText("Do you wish to Play today?")) << caller.screen().Text();
  EXPECT_NE(caller.received().find("\x1b[!"), std::string::npos) << "the RIP query came first";
  EXPECT_NE(caller.received().find("\x1b[6n\b \b\b \b\b \b\b \b"), std::string::npos);
  caller.Type("y");
  ASSERT_TRUE(caller.WaitForText("< Hit any key to continue >")) << caller.screen().Text();
  EXPECT_EQ(caller.screen().Row(11), std::string(33, ' ') + "version 2.00");
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  ExpectSameRows(caller.screen(), door.screen());
  EXPECT_EQ(door.screen().Row(24).substr(0, 13), " RITA REMOTE ");
  EXPECT_NE(door.screen().Row(25).find("38400"), std::string::npos) << door.screen().Row(25);
  EXPECT_EQ(caller.screen().Row(24), "") << "the status line is the sysop's alone";

  caller.Type(" ");
  ASSERT_TRUE(caller.WaitForText("Exit to BBS")) << caller.screen().Text();
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
  door.Serve(milliseconds(100));
  ExpectSameRows(caller.screen(), door.screen());
  EXPECT_EQ(caller.screen().Background(12, 5), 6) << "buttons on cyan at the caller too";

  caller.Type("e");
  ASSERT_TRUE(caller.WaitForText("I hope we see you tomorrow!")) << caller.screen().Text();
  EXPECT_NE(caller.screen().Row(21).find("<Hit any key> to return to The Quizlord Test BBS"), std::string::npos);
  caller.Type("k");
  EXPECT_TRUE(caller.WaitForClose(milliseconds(5000))) << "the door hands the line back";
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.screen().Row(24), "");
  EXPECT_EQ(door.screen().Row(25), "");
}

// No key anywhere: the waiting key read itself sees the carrier drop and frees the node.
TEST_F(RemoteSessionTest, CallerWhoClosesAtTheMainMenuEndsTheDoorAtOnce) {
  e2e::PtySession door(Options("GR"));
  Caller caller(door);
  ToMainMenu(caller);
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
  std::string before = Snapshot(directory_);

  caller.HangUp();
  auto closed = steady_clock::now();
  EXPECT_EQ(door.WaitForExit(milliseconds(2000)), 0) << door.screen().Text();
  EXPECT_LT(steady_clock::now() - closed, milliseconds(2000));
  EXPECT_NE(door.screen().Text().find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos)
      << door.screen().Text();
  EXPECT_EQ(door.screen().Text().find("Keyboard input time has expired!"), std::string::npos);
  EXPECT_EQ(door.screen().Row(24), "");
  EXPECT_EQ(door.screen().Row(25), "");
  EXPECT_EQ(Snapshot(directory_), before) << "no file changed";
}

TEST_F(RemoteSessionTest, HangUpDuringOutputIsSeenByTheMenusKeyRead) {
  e2e::PtySession door(Options("GR"));
  Caller caller(door);
  ASSERT_TRUE(caller.Connect(line_));
  ASSERT_TRUE(caller.WaitForText("< Hit any key to continue >")) << caller.screen().Text();
  caller.Pump(200);  // all read, so that the close is an orderly end and not a reset
  caller.TypeAndHangUp(' ');  // the line drops while the door draws the main menu
  // The menu's key read sees the lost carrier, when it begins or while it waits.
  EXPECT_EQ(door.WaitForExit(milliseconds(2000)), 0) << door.screen().Text();
  EXPECT_NE(door.screen().Text().find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos)
      << door.screen().Text();
}

// Every byte value but the menu's commands, so that the main menu ignores them all.
std::string WithoutCommands(const std::string& bytes) {
  static const std::string kCommands = "PpVvIiMmEeQqXxSs";
  std::string kept;
  for (char b : bytes) {
    if (kCommands.find(b) == std::string::npos) kept.push_back(b);
  }
  return kept;
}

TEST_F(RemoteSessionTest, GarbageAndFloodsFromTheLineLeaveTheDoorAnswering) {
  e2e::PtySession door(Options("GR"));
  Caller caller(door);
  ToMainMenu(caller);

  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  caller.Type(WithoutCommands(all));

  std::mt19937 random(20261222);
  std::string megabyte(1 << 20, '\0');
  for (char& b : megabyte) b = static_cast<char>(random() & 0xFF);
  auto start = steady_clock::now();
  caller.Type(WithoutCommands(megabyte));  // as fast as the line takes it
  caller.Type("e");
  ASSERT_TRUE(caller.WaitForText("I hope we see you tomorrow!", milliseconds(120000))) << caller.screen().Text();
  std::printf("[ figures  ] a megabyte of garbage and the next key took %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count()));
  caller.Type("k");
  EXPECT_EQ(door.WaitForExit(milliseconds(5000)), 0);
}

// Rows 1-23 cell by cell: the characters, each cell's colours, and the cursor.
struct Picture {
  std::string rows[24];
  std::string colours[24];
  int cursor_row = 0;
  int cursor_column = 0;
  bool operator==(const Picture&) const = default;
};

Picture PictureOf(const e2e::EmulatedTerminal& screen, bool ascii) {
  Picture picture;
  for (int row = 1; row <= 23; ++row) {
    picture.rows[row] = ascii ? AsciiRow(screen, row) : screen.Row(row);
    for (int column = 1; column <= 80; ++column) {
      picture.colours[row] += std::to_string(screen.Foreground(column, row)) + "/" +
                              std::to_string(screen.Background(column, row)) + (screen.Bold(column, row) ? "b " : " ");
    }
  }
  picture.cursor_row = screen.CursorRow();
  picture.cursor_column = screen.CursorColumn();
  return picture;
}

void ExpectSamePicture(const Picture& after, const Picture& before) {
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(after.rows[row], before.rows[row]) << "row " << row;
    EXPECT_EQ(after.colours[row], before.colours[row]) << "colours of row " << row;
  }
  EXPECT_EQ(after.cursor_row, before.cursor_row);
  EXPECT_EQ(after.cursor_column, before.cursor_column);
}

bool Shows(const e2e::EmulatedTerminal& screen, const std::string& text) {
  return screen.Text().find(text) != std::string::npos;
}

TEST_F(RemoteSessionTest, SysopChatsAndTheGameScreenComesBackOnBothSides) {
  e2e::PtySession door(Options("GR"));
  Caller caller(door);
  ToMainMenu(caller);
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
  caller.Settle();
  door.Serve(milliseconds(100));
  const Picture caller_before = PictureOf(caller.screen(), false);
  const Picture local_before = PictureOf(door.screen(), false);

  door.Type("\x1b[21~");  // F10
  ASSERT_TRUE(caller.WaitForText(" Chat Mode ")) << caller.screen().Text();
  ASSERT_TRUE(door.WaitForText(" Chat Mode ")) << door.screen().Text();
  EXPECT_FALSE(Shows(caller.screen(), "Exit to BBS")) << "the chat has the screen";
  door.Type("Hello Rita, how is the game?\r");
  ASSERT_TRUE(caller.WaitForText("Hello Rita, how is the game?")) << caller.screen().Text();
  caller.Type("Hard questions today!\rBut fun.");
  ASSERT_TRUE(door.WaitForText("But fun.")) << door.screen().Text();
  door.Type("Good luck");
  ASSERT_TRUE(caller.WaitForText("Good luck")) << caller.screen().Text();
  EXPECT_EQ(caller.screen().Row(1), "Hello Rita, how is the game?");
  EXPECT_EQ(caller.screen().Row(2), "Good luck");
  EXPECT_EQ(caller.screen().Row(12), "Hard questions today!");
  EXPECT_EQ(caller.screen().Row(13), "But fun.");
  EXPECT_EQ(AsciiRow(door.screen(), 12), "Hard questions today!");

  door.Type("\x1b");
  auto menu_back = [](const e2e::EmulatedTerminal& screen) {
    return Shows(screen, "Exit to BBS") && !Shows(screen, "Chat Mode");
  };
  ASSERT_TRUE(caller.WaitFor(menu_back)) << caller.screen().Text();
  ASSERT_TRUE(door.WaitFor(menu_back)) << door.screen().Text();
  ExpectSamePicture(PictureOf(caller.screen(), false), caller_before);
  ExpectSamePicture(PictureOf(door.screen(), false), local_before);

  caller.Type("e");  // the menu's key read goes on
  ASSERT_TRUE(caller.WaitForText("I hope we see you tomorrow!")) << caller.screen().Text();
  caller.Type("k");
  EXPECT_EQ(door.WaitForExit(), 0);
}

TEST_F(RemoteSessionTest, CallerWhoHangsUpInAChatEndsTheDoorAtOnce) {
  e2e::PtySession door(Options("GR"));
  Caller caller(door);
  ToMainMenu(caller);
  door.Type("\x1b[21~");  // F10
  ASSERT_TRUE(caller.WaitForText(" Chat Mode ")) << caller.screen().Text();
  ASSERT_TRUE(door.WaitForText(" Chat Mode ")) << door.screen().Text();
  door.Type("Are you there?");
  ASSERT_TRUE(caller.WaitForText("Are you there?")) << caller.screen().Text();

  caller.HangUp();  // the sysop types on and never presses ESC
  auto closed = steady_clock::now();
  EXPECT_EQ(door.WaitForExit(milliseconds(2000)), 0) << door.screen().Text();
  EXPECT_LT(steady_clock::now() - closed, milliseconds(2000));
  EXPECT_NE(door.screen().Text().find("Loss of Carrier Detected!  Returning to BBS!"), std::string::npos)
      << door.screen().Text();
}

TEST_F(RemoteSessionTest, ShellEscapeComesBackToTheGameWithTheCallersKey) {
  const std::string elsewhere = e2e::MakeGameDirectory();
  // The sysop's "shell": moves to another directory, waits there for the test's go-ahead and
  // notes its arguments in a file of that directory.
  const std::string script = elsewhere + "/shell.sh";
  std::ofstream(script) << "#!/bin/sh\ncd '" << elsewhere << "' || exit 1\n"
                        << "while [ ! -e go ]; do sleep 0.02; done\nrm go\necho \"$#\" >> wrote-here\n";
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  e2e::RunOptions options = Options("GR");
  options.env.push_back("COMSPEC=" + script);
  e2e::PtySession door(options);
  Caller caller(door);
  ToMainMenu(caller);
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
  caller.Settle();
  door.Serve(milliseconds(100));
  const Picture caller_before = PictureOf(caller.screen(), false);
  const Picture local_before = PictureOf(door.screen(), false);
  auto menu_back = [](const e2e::EmulatedTerminal& screen) {
    return Shows(screen, "Exit to BBS") && !Shows(screen, "Type EXIT") && !Shows(screen, "dropped to DOS");
  };

  // Once with nobody typing: both screens come back as they were.
  door.Type("\x1b" "d");  // Alt-D
  ASSERT_TRUE(caller.WaitForText("Your sysop has dropped to DOS.....")) << caller.screen().Text();
  ASSERT_TRUE(door.WaitForText("Type EXIT to return to the door.....")) << door.screen().Text();
  std::ofstream(elsewhere + "/go") << "";
  ASSERT_TRUE(caller.WaitFor(menu_back)) << caller.screen().Text();
  ASSERT_TRUE(door.WaitFor(menu_back)) << door.screen().Text();
  ExpectSamePicture(PictureOf(caller.screen(), false), caller_before);
  ExpectSamePicture(PictureOf(door.screen(), false), local_before);

  // Again, the caller typing while the sysop is away: the key is read afterwards.
  door.Type("\x1b" "d");
  ASSERT_TRUE(door.WaitForText("Type EXIT to return to the door.....")) << door.screen().Text();
  caller.Type("v");
  caller.Pump(200);
  EXPECT_FALSE(Shows(caller.screen(), "Contenders")) << "nothing reads keys while the shell runs";
  std::ofstream(elsewhere + "/go") << "";
  ASSERT_TRUE(caller.WaitForText("This Game's Contenders")) << caller.screen().Text();
  ASSERT_TRUE(door.WaitForText("This Game's Contenders")) << door.screen().Text();

  std::ifstream wrote(elsewhere + "/wrote-here");
  std::string first, second;
  wrote >> first >> second;
  EXPECT_EQ(first + second, "00") << "the interpreter ran twice, with an empty command line";
  struct stat unused;
  EXPECT_NE(stat((directory_ + "/wrote-here").c_str(), &unused), 0);
  char cwd[4096] = {};
  const std::string link = "/proc/" + std::to_string(door.pid()) + "/cwd";
  ASSERT_GT(readlink(link.c_str(), cwd, sizeof cwd - 1), 0);
  char game[4096] = {};
  ASSERT_NE(realpath(directory_.c_str(), game), nullptr);
  EXPECT_STREQ(cwd, game) << "the door goes on in the game directory";

  caller.Type(" ");
  ASSERT_TRUE(caller.WaitForText("Exit to BBS")) << caller.screen().Text();
  caller.Type("e");
  ASSERT_TRUE(caller.WaitForText("I hope we see you tomorrow!")) << caller.screen().Text();
  caller.Type("k");
  EXPECT_EQ(door.WaitForExit(), 0);
  e2e::RemoveDirectory(elsewhere);
}

}  // namespace
