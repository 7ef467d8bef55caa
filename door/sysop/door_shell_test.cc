/*
 * Runs the shell escape against a fake program runner, first through the Alt-D key and later by
 * calling DoorShell directly, and checks the screens, the process directory and the exit code
 * afterwards. The fixture paints a prompt and keeps itself in a static pointer, because the hooks
 * that play the interpreter are static functions and must reach the running test. What a hook
 * records while the shell is open is compared once DoorShell has returned.
 */
#include "door/sysop/door_shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/console/ansi_interpreter.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/multitask/multitasker.h"
#include "door/session/door_session.h"
#include "door/sysop/sysop_keys.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::FakeProgramRunner;
using testing_support::ScreenAttribute;
using testing_support::ScreenText;

std::string CurrentDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// A remote caller at the main menu when the sysop presses Alt-D. The fake command interpreter
// moves to another directory, and the caller types a key while it runs.
class ShellTest : public testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    InstallSysopKeys();
    OpenRemote();
    Door().StartTime = {10, 0, 0};
    MultitaskerKind = kMultitaskerHostOs;
    current = this;
    saved_comspec_ = Saved("COMSPEC");
    saved_shell_ = Saved("SHELL");
    DoorSetColor(11, 1);
    DoorGotoXY(10, 4);
    // Thirteen characters from column 10 leave the cursor at column 23, where the Alt-D test
    // expects it again.
    DoorWrite("Your choice: ");
  }
  void TearDown() override {
    Put("COMSPEC", saved_comspec_);
    Put("SHELL", saved_shell_);
    current = nullptr;
    SerialTest::TearDown();
  }
  // The leading = tells a set variable from an unset one: unset gives an empty string, an empty
  // value gives "=", and /bin/sh gives "=/bin/sh". Put skips that mark when it sets the variable.
  static std::string Saved(const char* name) {
    const char* value = getenv(name);
    return value ? std::string(1, '=') + value : "";
  }
  static void Put(const char* name, const std::string& saved) {
    if (saved.empty()) {
      unsetenv(name);
    } else {
      setenv(name, saved.c_str() + 1, 1);
    }
  }

  // The interpreter's stand-in acts on the test through these.
  static void ActAsInterpreter(FakeProgramRunner&);
  static void MoveGameDirectory(FakeProgramRunner&);
  static ShellTest* current;
  std::string screen_while_running;
  std::string directory_while_running;
  std::string saved_comspec_;
  std::string saved_shell_;
};

ShellTest* ShellTest::current = nullptr;

// A failed ASSERT leaves only this hook, not the test; directory_while_running then stays empty
// and the caller's comparison fails too.
void ShellTest::ActAsInterpreter(FakeProgramRunner&) {
  ShellTest& test = *ShellTest::current;
  test.screen_while_running = ScreenText(1) + "|" + std::to_string(ScreenAttribute(1, 1));
  ASSERT_EQ(chdir("/tmp"), 0);
  test.directory_while_running = CurrentDirectory();
  test.wire.Feed("k");
}

// Renames the directory whose path DoorShell has already noted, so that the way back no longer
// exists.
void ShellTest::MoveGameDirectory(FakeProgramRunner&) {
  const std::string gone = CurrentDirectory();
  ASSERT_EQ(chdir("/tmp"), 0);
  ASSERT_EQ(rename(gone.c_str(), (gone + "-moved").c_str()), 0);
  current->directory = gone + "-moved";  // the fixture removes it
}

TEST_F(ShellTest, AltDRunsTheInterpreterAndPutsEverythingBack) {
  setenv("COMSPEC", "/bin/sysop-shell", 1);
  programs.on_run = ActAsInterpreter;
  const std::string game_directory = CurrentDirectory();
  std::string before[23];
  for (int y = 1; y <= 22; ++y) before[y] = ScreenText(y);
  const int before_attribute = ScreenAttribute(10, 4);
  // Drops the output of SetUp; otherwise the prompt painted there would satisfy the search for the
  // repaint below.
  Sent();

  keyboard.TypeExtended(platform::scan::kAltD);
  // One call does both: it serves Alt-D by running the shell, then goes on waiting and returns the
  // caller's key.
  EXPECT_EQ(DoorReadKey(), 'k') << "the caller's key typed during the shell";

  ASSERT_EQ(programs.runs.size(), 1u);
  EXPECT_EQ(programs.runs[0].program, "/bin/sysop-shell");
  EXPECT_EQ(programs.runs[0].command_line, "");
  // The 36 characters and 44 blanks fill the 80 columns; 7 is the attribute 0x07 in decimal.
  EXPECT_EQ(screen_while_running, std::string("Type EXIT to return to the door.....") + std::string(44, ' ') + "|7");
  EXPECT_EQ(directory_while_running, "/tmp");
  EXPECT_EQ(CurrentDirectory(), game_directory);
  for (int y = 1; y <= 22; ++y) EXPECT_EQ(ScreenText(y), before[y]) << "row " << y;
  EXPECT_EQ(ScreenAttribute(10, 4), before_attribute);
  EXPECT_EQ(platform::LocalScreen().CursorX(), 23);
  EXPECT_EQ(platform::LocalScreen().CursorY(), 4);
  EXPECT_EQ(DoorForeground(), 11);
  EXPECT_EQ(DoorBackground(), 1);
  const std::string sent = Sent();
  EXPECT_EQ(sent.find("\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40mYour sysop has dropped to DOS....."), 0u)
      << sent;
  EXPECT_EQ(sent.find("Type EXIT"), std::string::npos) << "the sysop's screen only";
  EXPECT_NE(sent.find("\x1b[2J"), std::string::npos) << "the caller's screen is repainted";
  EXPECT_NE(sent.find("Your choice: "), std::string::npos);
}

TEST_F(ShellTest, CallerBytesNeverStartTheShell) {
  setenv("COMSPEC", "/bin/sysop-shell", 1);
  // The explicit length keeps the zero byte, which would otherwise end the string at once. The
  // split literals stop the hex escape before the d or D, since both are hex digits and would be
  // read as part of it.
  const std::string alt_d_forms[] = {std::string("\0 ", 2), "\x1b" "d", "\x1b" "D"};
  for (const std::string& form : alt_d_forms) {
    wire.Feed(form);
    DeliverFed();
    for (char expected : form) EXPECT_EQ(DoorReadKey(), static_cast<std::uint8_t>(expected));
  }
  EXPECT_TRUE(programs.runs.empty());
}

struct InterpreterCase {
  const char* comspec;  // nullptr: not set
  const char* shell;
  const char* runs;     // nullptr: nothing runs
};

// DoorShell asks for COMSPEC alone, so the fall back to SHELL happens inside
// platform::EnvironmentValue. With neither set it gets an empty string and skips the run, but
// still restores the screen.
TEST_F(ShellTest, InterpreterIsComspecElseTheUsersShell) {
  const InterpreterCase cases[] = {
      {"/bin/comspec", "/bin/user-shell", "/bin/comspec"},
      {nullptr, "/bin/user-shell", "/bin/user-shell"},
      {nullptr, nullptr, nullptr},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.runs ? c.runs : "nothing");
    Put("COMSPEC", c.comspec ? std::string("=") + c.comspec : "");
    Put("SHELL", c.shell ? std::string("=") + c.shell : "");
    programs.runs.clear();
    DoorShell();
    if (c.runs) {
      ASSERT_EQ(programs.runs.size(), 1u);
      EXPECT_EQ(programs.runs[0].program, c.runs);
    } else {
      EXPECT_TRUE(programs.runs.empty());
    }
    EXPECT_EQ(ScreenText(4, 10, 22), "Your choice: ") << "the screen is back either way";
  }
}

TEST_F(ShellTest, InterpreterThatCannotStartIsNotReported) {
  setenv("COMSPEC", "/no/such/shell", 1);
  programs.fails = true;
  DoorShell();
  EXPECT_EQ(ScreenText(4, 10, 22), "Your choice: ");
  // Leaving out the first letter matches both "Error" and "error".
  EXPECT_EQ(Sent().find("rror"), std::string::npos);
}

TEST_F(ShellTest, GameDirectoryGoneIsARuntimeError) {
  setenv("COMSPEC", "/bin/sysop-shell", 1);
  programs.on_run = MoveGameDirectory;
  // ChangeDirectory fails on the noted path, and RuntimeError ends the program with that code
  // before any repaint.
  EXPECT_EQ(RunUntilExit([] { DoorShell(); }), 3);
}

TEST_F(ShellTest, DirectoryTooLongToNoteIsKept) {
  setenv("COMSPEC", "/bin/sysop-shell", 1);
  // Three nested names of 100 characters, each with its slash, add 303 to the path, more than the
  // 255 checked below. DoorShell then cannot note the directory and skips the change back; -1
  // means it returned normally.
  const std::string deep = std::string(100, 'd');
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
  }
  const std::string before = CurrentDirectory();
  ASSERT_GT(before.size(), 255u);
  EXPECT_EQ(RunUntilExit([] { DoorShell(); }), -1);
  EXPECT_EQ(programs.runs.size(), 1u);
  EXPECT_EQ(CurrentDirectory(), before);
}

}  // namespace
