/*
 * Gives each door test a new current directory and resets the process-wide session, lines and
 * screen, then undoes the directory, terminator and command line afterwards. Because that state is
 * shared by the process, such tests cannot overlap in it.
 */
#include "tests/support/door_fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "door/console/ansi_interpreter.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/host/host.h"
#include "platform/line/caller_line.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

void DoorTest::SetUp() {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  previous_directory_ = cwd;
  directory = MakeTempDirectory("quizlord-test");
  ASSERT_EQ(chdir(directory.c_str()), 0);
  ResetState();
  SetArguments({});
}

void DoorTest::ResetState() {
  Door() = DoorSession{};
  SetDorinfoNode(0);
  for (int port = 1; port <= platform::kComPorts; ++port) platform::UseInheritedLine(port, -1);
  LocalAnsiState() = AnsiState{};
  platform::LocalScreen() = platform::Screen();
  platform::LocalScreen().SetWindow(1, 1, 80, 23);
  // RunUntilExit depends on this: it sees a program's end as a thrown ProgramEnded.
  CatchProgramExit();
}

void DoorTest::TearDown() {
  platform::InstallTerminator(nullptr);
  // The pointers handed over belong to this fixture and would dangle once it is destroyed.
  platform::SetCommandLine(0, nullptr);
  // Leave the directory before removing it.
  ASSERT_EQ(chdir(previous_directory_.c_str()), 0);
  RemoveTempDirectory(directory);
}

void DoorTest::SetArguments(std::vector<std::string> args) {
  argument_text_ = {"quizlord"};
  for (auto& arg : args) argument_text_.push_back(arg);
  argument_pointers_.clear();
  // Pointers are taken only after the last string is added, because growing the vector moves the
  // strings and short ones hold their text inside themselves.
  for (auto& text : argument_text_) argument_pointers_.push_back(text.data());
  platform::SetCommandLine(static_cast<int>(argument_pointers_.size()), argument_pointers_.data());
}

void DoorTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

std::string DoorTest::ReadFile(const std::string& name) {
  // A file that cannot be opened reads as "".
  std::ifstream in(name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string ScreenText(int y, int x1, int x2) {
  std::string text;
  for (int x = x1; x <= x2; ++x) text.push_back(static_cast<char>(platform::LocalScreen().CharAt(x, y)));
  return text;
}

int ScreenAttribute(int x, int y) { return platform::LocalScreen().AttributeAt(x, y); }

}  // namespace testing_support
