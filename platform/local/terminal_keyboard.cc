/*
 * Turns the bytes a terminal sends into PC keys: each look polls the descriptor without waiting,
 * feeds what is there to the decoder with the current time, and lets an unfinished escape sequence
 * expire. ReadKey repeats that look and waits for an event in between, no longer than the
 * decoder's remaining time or, without one, the idle time.
 */
#include "platform/local/terminal_keyboard.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/local/display.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {
constexpr int kIdleWaitMs = 1000;
constexpr int kReadBytes = 256;
}  // namespace

TerminalKeyboard::TerminalKeyboard(int in_fd) : in_fd_(in_fd) {}

bool TerminalKeyboard::KeyPressed() {
  ReadAvailable();
  decoder_.Expire(GetClock().MonotonicMs());
  return decoder_.HasKey();
}

std::uint8_t TerminalKeyboard::ReadKey() {
  for (;;) {
    if (KeyPressed()) return decoder_.TakeKey();
    // A partial sequence is waited for only as long as its escape time.
    const int expiry_ms = MsUntilKey();
    WaitForEvent(expiry_ms >= 0 ? expiry_ms : kIdleWaitMs);
  }
}

int TerminalKeyboard::MsUntilKey() { return decoder_.MsUntilExpiry(GetClock().MonotonicMs()); }

void TerminalKeyboard::ReadAvailable() {
  if (gone_ || NoInputSinceWake(in_fd_)) return;
  pollfd ready{in_fd_, POLLIN, 0};
  const int result = poll(&ready, 1, 0);
  if (result <= 0) return;
  // Input is tested before hang-up, so bytes sent just before the terminal went are still read.
  if ((ready.revents & POLLIN) == 0) {
    if (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) GiveUp();
    return;
  }
  std::uint8_t bytes[kReadBytes];
  const ssize_t count = read(in_fd_, bytes, sizeof bytes);
  if (count < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) GiveUp();
    return;
  }
  if (count == 0) {
    GiveUp();  // readable with nothing to read: end of file
    return;
  }
  const std::uint64_t now_ms = GetClock().MonotonicMs();
  for (ssize_t i = 0; i < count; ++i) decoder_.Feed(bytes[i], now_ms);
  NoteSysopTyped();  // what the keys change shows at once
}

void TerminalKeyboard::GiveUp() {
  gone_ = true;
  // A descriptor at end of file stays readable and would end every wait at once.
  UnwatchInput(in_fd_);
}

}  // namespace platform
