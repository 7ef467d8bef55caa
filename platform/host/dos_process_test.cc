/*
 * Checks environment lookup, directory changes and the refusal to run a program without a
 * terminal. The first two act on the state of the whole test process, so the tests put back what
 * they change.
 */
#include "platform/host/dos_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/files/dos_error.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Keeps an environment variable as it was around a test.
class KeptVariable {
 public:
  explicit KeptVariable(const char* name) : name_(name) {
    const char* value = getenv(name);
    had_ = value != nullptr;
    // Copied, because a later setenv or unsetenv may make the pointer from getenv invalid.
    if (had_) value_ = value;
  }
  ~KeptVariable() {
    // A variable that was not set is removed again, not left as an empty one.
    if (had_) {
      setenv(name_, value_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  void Set(const char* value) {
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

TEST(DosProcessTest, ComspecFallsBackToTheUsersShell) {
  KeptVariable comspec("COMSPEC");
  KeptVariable shell("SHELL");
  struct Case {
    const char* comspec;
    const char* shell;
    const char* expected;
  };
  // A null pointer means not set. The third case shows that an empty COMSPEC falls back to SHELL
  // just as a missing one does.
  const Case cases[] = {
      {"/bin/comspec", "/bin/bash", "/bin/comspec"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    comspec.Set(c.comspec);
    shell.Set(c.shell);
    EXPECT_EQ(EnvironmentValue("COMSPEC").view(), c.expected) << (c.comspec ? c.comspec : "unset");
  }
  shell.Set("/bin/bash");
  EXPECT_EQ(EnvironmentValue("SHELL").view(), "/bin/bash");
  EXPECT_EQ(EnvironmentValue("QUIZLORD_NOT_SET_ANYWHERE").view(), "");
}

TEST(DosProcessTest, ChangeDirectoryGivesDosErrors) {
  String here;
  ASSERT_TRUE(GetCurrentDirectory(here));
  EXPECT_EQ(ChangeDirectory("/no/such/directory"), kDosPathNotFound);
  EXPECT_EQ(ChangeDirectory(""), kDosPathNotFound);
  EXPECT_EQ(ChangeDirectory("/"), kDosOk);
  String root;
  ASSERT_TRUE(GetCurrentDirectory(root));
  EXPECT_EQ(root.view(), "/");
  EXPECT_EQ(ChangeDirectory(here), kDosOk);
}

// A program needs the sysop's terminal: without one (as here, and as for a door that a BBS runs
// in the background) nothing is started.
TEST(DosProcessTest, NothingRunsWithoutALocalTerminal) {
  // Puts the real runner in place, so that a replacement left installed cannot answer for it.
  InstallProgramRunner(nullptr);
  const std::string directory = testing_support::MakeTempDirectory("quizlord-run");
  const std::string marker = directory + "/ran";
  // The marker path is the program's only argument, so touch would create that file if it ran. The
  // false result alone would not show that nothing was started.
  EXPECT_FALSE(GetProgramRunner().Run("/usr/bin/touch", marker));
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  testing_support::RemoveTempDirectory(directory);
}

}  // namespace
}  // namespace platform
