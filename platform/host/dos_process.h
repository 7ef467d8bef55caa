// What surrounds the program as a process: its environment, its current directory, and running
// another program (the sysop's command interpreter) while the program waits for it.
#pragma once

#include <string_view>

#include "platform/text/fixed_string.h"

namespace platform {

// The value of an environment variable, "" when it is not set. "COMSPEC", the command
// interpreter, is the user's own shell ("SHELL") where "COMSPEC" itself is not set.
String EnvironmentValue(std::string_view name);

// The current directory as a full path. False (and `path` empty) when it cannot be read or is
// longer than a string holds.
bool GetCurrentDirectory(String& path);
// 0, or the DOS error: kDosPathNotFound when there is no such directory, kDosAccessDenied.
int ChangeDirectory(std::string_view path);

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // Runs `program` (a path, never looked up or interpreted by a shell) with `command_line`
  // (its words split at blanks) and waits for it to end. The sysop's terminal is handed to the
  // program in its normal mode meanwhile and taken back afterwards, the whole local screen to
  // be drawn again. False when it could not be started; with no local terminal nothing runs.
  // The wait for the program blocks in the kernel, not at the wait point: the door has nothing
  // to do meanwhile, and tests replace the whole runner instead.
  virtual bool Run(std::string_view program, std::string_view command_line) = 0;
};

ProgramRunner& GetProgramRunner();
void InstallProgramRunner(ProgramRunner* runner);  // nullptr puts the real one back

}  // namespace platform
