/*
 * Swaps the environment variable and descriptor 0 in the constructor, and restores both in the
 * destructor.
 */
#include "tests/support/default_serial_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

DefaultSerialLine::DefaultSerialLine() {
  const char* setting = std::getenv("QUIZLORD_COM1");
  // Kept apart from the text, since a variable set to "" differs from an unset one.
  had_setting_ = setting != nullptr;
  if (had_setting_) setting_ = setting;
  unsetenv("QUIZLORD_COM1");
  saved_stdin_ = dup(0);
  int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
}

DefaultSerialLine::~DefaultSerialLine() {
  dup2(saved_stdin_, 0);
  close(saved_stdin_);
  if (had_setting_) setenv("QUIZLORD_COM1", setting_.c_str(), 1);
}

}  // namespace testing_support
