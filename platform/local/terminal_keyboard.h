// The local keyboard read from a terminal (set to raw mode by the local terminal module): the
// terminal's bytes go through a KeyDecoder into a queue of PC keys. When the terminal is gone
// (end of file or EIO) no more keys come and the descriptor is no longer watched.
#pragma once

#include <cstdint>

#include "platform/local/key_decoder.h"
#include "platform/local/keyboard.h"

namespace platform {

class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int in_fd);

  // Reads what the terminal has sent (without waiting) and reports whether a key is queued. A
  // look in the millisecond after the wait point's poll found the terminal quiet takes that
  // answer instead of asking the kernel again (NoInputSinceWake, platform/time/wait_point.h): the
  // look just before the next wait is that wait's own poll.
  bool KeyPressed() override;
  // Waits for a key at the wait point (platform/time/wait_point.h).
  std::uint8_t ReadKey() override;
  int MsUntilKey() override;

  bool gone() const { return gone_; }

 private:
  void ReadAvailable();
  void GiveUp();

  int in_fd_;
  bool gone_ = false;
  KeyDecoder decoder_;
};

}  // namespace platform
