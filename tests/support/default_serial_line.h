// The caller's line left to its default, as on a machine where nobody set it: QUIZLORD_COM1 unset
// and standard input neither a socket nor a pipe (/dev/null), so that COM1 is the serial device
// /dev/ttyS0. Both are put back when the object goes.
#pragma once

#include <string>

namespace testing_support {

class DefaultSerialLine {
 public:
  DefaultSerialLine();
  ~DefaultSerialLine();
  DefaultSerialLine(const DefaultSerialLine&) = delete;
  DefaultSerialLine& operator=(const DefaultSerialLine&) = delete;

 private:
  bool had_setting_ = false;
  std::string setting_;
  int saved_stdin_ = -1;
};

}  // namespace testing_support
