// The real program as one node of a board: started in the background in a game directory with
// a node configuration file, no terminal (standard input and output on /dev/null), its caller
// on a loopback TCP connection it inherits as COM1 ("fd:N"). The test holds the caller's end and
// reads the bytes the door sends as they come.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/door_environment.h"

namespace e2e {

class RemoteDoor {
 public:
  // Starts `binary config` in `directory` with `env` (NAME=VALUE) added to DoorEnvironment's;
  // standard error goes to
  // `error_log` (appended). `launcher`, when given, is a program and its arguments that run the
  // door (as "setpriv ... --"). Safe to call from several threads at once.
  RemoteDoor(const std::string& directory, const std::string& config,
             const std::vector<std::string>& env, const std::string& error_log,
             const std::vector<std::string>& launcher = {}, const std::string& binary = QUIZLORD_BINARY);
  ~RemoteDoor();  // kills the program if it still runs
  RemoteDoor(const RemoteDoor&) = delete;
  RemoteDoor& operator=(const RemoteDoor&) = delete;

  bool started() const { return pid_ > 0 && caller_ >= 0; }
  pid_t pid() const { return pid_; }

  // Sends `keys`; false when the line is closed.
  bool Type(const std::string& keys);
  // Reads until `text` came after everything an earlier wait found (the mark), and moves the
  // mark past it; false when the time is up or the door closed the line first.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Like WaitFor, for whichever of `texts` comes first; its index, or -1.
  int WaitForAny(const std::vector<std::string>& texts,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Everything received, and the position of the mark in it.
  const std::string& received() const { return received_; }
  std::size_t mark() const { return mark_; }
  // Closes the caller's end: the caller hangs up.
  void HangUp();
  // Sends `signal_number` to the program.
  void Signal(int signal_number);
  // The exit code once the program ended within `timeout` (128 + the signal when one ended it),
  // else -1.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  // Reads what is there, waiting up to `timeout_ms`; false once the door closed the line.
  bool Pump(int timeout_ms);

  pid_t pid_ = -1;
  int caller_ = -1;
  bool line_open_ = true;
  bool exited_ = false;
  int exit_code_ = -1;
  std::string received_;
  std::size_t mark_ = 0;
};

// The number written after `label` in `text` from `from` on, past any colour sequences between
// them; -1 when the label or the number is missing.
long NumberAfter(const std::string& text, const std::string& label, std::size_t from = 0);

}  // namespace e2e
