// The door in local mode on a pseudo-terminal, as a sysop starts it by hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::PtySession;
using e2e::RunOptions;

class LocalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = e2e::MakeGameDirectory(); }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  RunOptions Options(std::vector<std::string> args) {
    RunOptions options;
    options.directory = directory_;
    options.args = std::move(args);
    return options;
  }

  std::string directory_;
};

TEST_F(LocalSessionTest, LogonTitleMenuAndExitScreen) {
  PtySession door(Options({"DOOR.CFG", "/L"}));
  ASSERT_TRUE(door.WaitForText("Please enter your name:")) << door.screen().Text();
  EXPECT_EQ(door.screen().Row(1), "■ Local Logon");
  door.Type("Jane Caller\r");
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  const e2e::EmulatedTerminal& screen = door.screen();
  EXPECT_EQ(screen.Row(11), std::string(33, ' ') + "version 2.00");
  EXPECT_EQ(screen.Row(23), std::string(24, ' ') + "< Hit any key to continue >");
  // The status line: the name in capitals, the title, the help key and the local speed.
  EXPECT_EQ(screen.Row(24).substr(0, 13), " JANE CALLER ");
  EXPECT_NE(screen.Row(24).find("Quizlord  2.00"), std::string::npos);
  EXPECT_NE(screen.Row(24).find("Time On  :   0"), std::string::npos);
  EXPECT_EQ(screen.Row(25).substr(32, 15), "[HOME] For Help");
  EXPECT_EQ(screen.Row(25).substr(51, 7), "(LOCAL)");
  EXPECT_NE(screen.Row(25).find("Time Left : 60"), std::string::npos);
  EXPECT_EQ(screen.Background(40, 25), 7);  // black on light grey

  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << screen.Text();
  const struct {
    int row;
    const char* label;
  } kLabels[] = {{5, "Play Game"}, {7, "View Scores"}, {9, "Instructions"}, {11, "Makeup Days"}, {13, "Exit to BBS"}};
  for (const auto& label : kLabels) {
    std::string row = screen.Row(label.row);
    std::size_t at = row.find(label.label);
    ASSERT_NE(at, std::string::npos) << "row " << label.row << ": " << row;
    EXPECT_EQ(screen.Background(11 + 1, label.row), 6) << label.label;  // buttons on cyan
  }
  EXPECT_NE(screen.Row(14).find("Version 2.00"), std::string::npos);
  EXPECT_EQ(screen.Row(16), "");  // no sysop button for a caller

  door.Type("e");
  ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << screen.Text();
  EXPECT_EQ(screen.Row(3), std::string(21, ' ') + "Thanks for playing Quizlord");
  EXPECT_NE(screen.Row(21).find("<Hit any key> to return to The Quizlord Test BBS"), std::string::npos);
  door.Type("k");
  EXPECT_EQ(door.WaitForExit(), 0);
  // The status rows are cleared, the cursor waits at row 24 and the terminal is back to normal.
  EXPECT_EQ(screen.Row(24), "");
  EXPECT_EQ(screen.Row(25), "");
  EXPECT_EQ(screen.CursorRow(), 24);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_NE(door.output().rfind("\x1b[?25h"), std::string::npos);
}

// On 80 x 24 (a common default, tmux's among them) the door asks the terminal to grow. When it
// does not, the warning stays readable until a key, and the keys typed under it are the door's:
// here the name for the local logon. Row 24 then shows the first status row whole (before, both
// rows were drawn there over each other), and a resize to 80 x 25 brings the second.
TEST_F(LocalSessionTest, OnA24RowTerminalTheWarningWaitsForAKeyAndRow24IsOneStatusRow) {
  RunOptions options = Options({"DOOR.CFG", "/L"});
  options.rows = 24;
  PtySession door(options);
  const e2e::EmulatedTerminal& screen = door.screen();
  ASSERT_TRUE(door.WaitForText("This terminal has 80 columns and 24 rows. The door's screen needs 80 x 25")) << screen.Text();
  EXPECT_NE(door.output().find("\x1b[8;25;80t"), std::string::npos) << "asked to grow to 80 x 25";
  door.Serve(std::chrono::milliseconds(1500));
  EXPECT_NE(screen.Text().find("Press a key to go on"), std::string::npos) << screen.Text();
  EXPECT_EQ(screen.Text().find("Please enter your name:"), std::string::npos) << screen.Text();
  door.Type("Jane Caller\r");
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << screen.Text();

  std::string status(80, ' ');
  status.replace(1, 12, "JANE CALLER ");
  status.replace(33 - 1, 14, "Quizlord  2.00");
  status.replace(66 - 1, 14, "Time On  :   0");
  EXPECT_EQ(screen.Row(24), status.substr(0, 79)) << screen.Text();
  EXPECT_EQ(screen.Background(1, 24), 7) << "drawn black on light grey";
  EXPECT_EQ(screen.Background(80, 24), 7) << "to the last column";

  door.Resize(25, 80);
  ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& s) { return s.Row(25).find("(LOCAL)") != std::string::npos; }))
      << screen.Text();
  EXPECT_EQ(screen.Row(24).substr(0, 13), " JANE CALLER ");
  EXPECT_EQ(screen.Row(11), std::string(33, ' ') + "version 2.00");
}

TEST_F(LocalSessionTest, QuitKeysLeaveThroughTheExitScreen) {
  for (const char* key : {"q", "Q", "x", "X"}) {
    SCOPED_TRACE(key);
    PtySession door(Options({"DOOR.CFG", "/L"}));
    e2e::LogOnToMenu(door);
    door.Type("z");  // ignored
    door.Type(key);
    ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << door.screen().Text();
    door.Type(" ");
    EXPECT_EQ(door.WaitForExit(), 0);
  }
}

TEST_F(LocalSessionTest, SysopKeysOnTheRealKeyboard) {
  PtySession door(Options({"DOOR.CFG", "/L"}));
  e2e::LogOnToMenu(door);
  door.Type("\x1b[18~");  // F7
  ASSERT_TRUE(door.WaitForText("Time Left : 65")) << door.screen().Text();
  door.Type("\x1b[H");  // Home
  ASSERT_TRUE(door.WaitForText("[F9] Quit Door")) << door.screen().Text();
  door.Type("\x1b[20~");  // F9
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(door.screen().Row(24), "");
  EXPECT_EQ(door.output().find(": ended: "), std::string::npos) << "no end line on the sysop's terminal";
}

// With a sysop's terminal and standard error sent to a log, the session's end line goes to the
// log, and the terminal keeps the door's last picture.
TEST_F(LocalSessionTest, WithStandardErrorInALogTheEndLineGoesThere) {
  RunOptions options = Options({"DOOR.CFG", "/L"});
  options.stderr_path = directory_ + "/door.log";
  PtySession door(options);
  e2e::LogOnToMenu(door);
  door.Type("\x1b[20~");  // F9
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_EQ(e2e::ReadFile(options.stderr_path), "quizlord: node 1: Jane Caller: ended: sysop F9 (exit 0)\n");
  EXPECT_EQ(door.output().find(": ended: "), std::string::npos);
}

TEST_F(LocalSessionTest, NamePromptOfOnlyControlCharactersAsksAgain) {
  PtySession door(Options({"DOOR.CFG", "/L"}));
  ASSERT_TRUE(door.WaitForText("Please enter your name:"));
  door.Type("\x01\x02\x03\x1a\r");
  ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& s) { return s.Row(3) == "■ Please enter your name:"; }))
      << door.screen().Text();
  door.Type("Al\r");
  EXPECT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
}

TEST_F(LocalSessionTest, ClosedTerminalEndsTheDoorCleanly) {
  PtySession door(Options({"DOOR.CFG", "/L"}));
  e2e::LogOnToMenu(door);
  pid_t pid = door.pid();
  door.HangUp();
  // Waits for the door's end itself: a door that goes on running after its terminal closed
  // fails here (the generous limit only bounds a broken door).
  int status = 0;
  pid_t reaped = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
    usleep(10'000);
  }
  ASSERT_EQ(reaped, pid) << "the door did not end after the terminal closed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct StartFailure {
  const char* name;
  std::vector<std::string> args;
  const char* config;
  const char* message;
};

TEST_F(LocalSessionTest, StartUpErrorsAreShownAndEndWithCode0) {
  const StartFailure kFailures[] = {
      {"no parameter", {}, nullptr, "■ ERROR: Config file name not specified on command line!"},
      {"missing file", {"NONE.CFG"}, nullptr, "■ ERROR: Unable to open file 'NONE.CFG'!"},
      {"empty file", {"EMPTY.CFG"}, "", "■ Error in configuration--invalid BBS type ''!"},
      {"invalid irq", {"DOOR.CFG", "16"}, nullptr, nullptr},
  };
  for (const StartFailure& f : kFailures) {
    SCOPED_TRACE(f.name);
    if (f.config) {
      FILE* file = std::fopen((directory_ + "/EMPTY.CFG").c_str(), "wb");
      std::fputs(f.config, file);
      std::fclose(file);
    }
    PtySession door(Options(f.args));
    EXPECT_EQ(door.WaitForExit(), 0) << door.screen().Text();
    if (f.message) {
      EXPECT_EQ(door.screen().Row(1), f.message) << door.screen().Text();
    }
    EXPECT_NE(door.output().find("\a\a"), std::string::npos);
  }
}

TEST(HeadlessStart, MessagesReachStandardError) {
  std::string directory = testing_support::MakeTempDirectory("quizlord-headless");
  std::string command = "cd '" + directory + "' && '" + QUIZLORD_BINARY + "' NONE.CFG </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  int status = pclose(pipe);
  e2e::RemoveDirectory(directory);
  EXPECT_EQ(std::string(buffer, n).find("■ ERROR: Unable to open file 'NONE.CFG'!"), 0u) << buffer;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
