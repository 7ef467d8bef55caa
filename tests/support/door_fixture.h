// A fixture for tests of the door in-process: a fresh session and local screen, a fake clock with
// the wait point sleeping on it, a fake keyboard, program ends caught, and a temporary current
// directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace testing_support {

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `body`; returns the exit code when the program ended inside it, -1 when it returned.
  template <typename Body>
  int RunUntilExit(Body body) {
    try {
      body();
    } catch (const ProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }

  // Back to a fresh session and screen (the directory stays).
  void ResetState();

  // The command line the door sees: ParamStr(1) is args[0].
  void SetArguments(std::vector<std::string> args);
  void WriteFile(const std::string& name, const std::string& bytes);
  std::string ReadFile(const std::string& name);

  FakeClock clock;
  FakeSleeper sleeper{clock};
  FakeKeyboard keyboard;
  FakeProgramRunner programs;  // no test starts a real program
  std::string directory;

 private:
  std::string previous_directory_;
  std::vector<std::string> argument_text_;
  std::vector<char*> argument_pointers_;
};

// The characters of absolute row `y` of the local screen, columns `x1`-`x2`.
std::string ScreenText(int y, int x1 = 1, int x2 = 80);
// The attribute of one absolute cell.
int ScreenAttribute(int x, int y);

}  // namespace testing_support
