// Turns the bytes a terminal sends for its keys into the PC's keys: an ordinary byte stays as
// it is (DEL 7Fh becomes 8, the PC's backspace; NUL, typed as Ctrl-Space or Ctrl-@, becomes 0
// and 03h as on a PC, so that it never makes the next key a scan code), a known escape
// sequence becomes 0 and the key's scan code, an unknown complete sequence is dropped. A sequence still incomplete after
// kEscapeTimeMs without a further byte is taken as the bytes it is; a lone ESC is ESC.
// Pure: bytes and times go in, keys come out; the terminal keyboard feeds it from the tty.
#pragma once

#include <cstdint>

namespace platform {

class KeyDecoder {
 public:
  static constexpr int kEscapeTimeMs = 25;

  // One byte received at `now_ms` (first expiring a partial sequence that has waited too long).
  void Feed(std::uint8_t byte, std::uint64_t now_ms);
  // Takes a partial sequence as its bytes when kEscapeTimeMs have passed since its last byte.
  void Expire(std::uint64_t now_ms);
  // Milliseconds until Expire would act; -1 when no partial sequence waits.
  int MsUntilExpiry(std::uint64_t now_ms) const;

  bool HasKey() const { return head_ != tail_; }
  // The next key byte. REQUIRES: HasKey().
  std::uint8_t TakeKey();

 private:
  static constexpr int kQueueSize = 256;  // a power of two
  static constexpr int kMaxPending = 16;

  void Resolve();
  void TakePendingAsBytes();
  void Push(std::uint8_t key);
  void PushExtended(std::uint8_t scan_code);
  void PushByte(std::uint8_t byte);

  std::uint8_t pending_[kMaxPending] = {};
  int pending_length_ = 0;
  std::uint64_t last_byte_ms_ = 0;
  bool discarding_ = false;  // inside an overlong sequence, dropped up to its final byte

  std::uint8_t queue_[kQueueSize] = {};
  unsigned head_ = 0;
  unsigned tail_ = 0;
};

}  // namespace platform
