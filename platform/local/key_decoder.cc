#include "platform/local/key_decoder.h"

#include <string_view>

#include "platform/local/keyboard.h"

namespace platform {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kNul = 0x00;
// A PC keyboard gives Ctrl-@ (Ctrl-Space on a terminal) as an extended key with this scan code.
constexpr std::uint8_t kCtrlAtScanCode = 0x03;

struct KeySequence {
  std::string_view bytes;
  std::uint8_t scan_code;
};

// The forms xterm, VT220, rxvt, the Linux console, screen and tmux send (unmodified keys).
constexpr KeySequence kKeySequences[] = {
    {"\x1bOP", scan::kF1},      {"\x1b[11~", scan::kF1},    {"\x1b[[A", scan::kF1},
    {"\x1bOQ", scan::kF2},      {"\x1b[12~", scan::kF2},    {"\x1b[[B", scan::kF2},
    {"\x1bOR", scan::kF3},      {"\x1b[13~", scan::kF3},    {"\x1b[[C", scan::kF3},
    {"\x1bOS", scan::kF4},      {"\x1b[14~", scan::kF4},    {"\x1b[[D", scan::kF4},
    {"\x1b[15~", scan::kF5},    {"\x1b[[E", scan::kF5},     {"\x1b[17~", scan::kF6},
    {"\x1b[18~", scan::kF7},    {"\x1b[19~", scan::kF8},    {"\x1b[20~", scan::kF9},
    {"\x1b[21~", scan::kF10},   {"\x1b[H", scan::kHome},    {"\x1bOH", scan::kHome},
    {"\x1b[1~", scan::kHome},   {"\x1b[7~", scan::kHome},   {"\x1b[F", scan::kEnd},
    {"\x1bOF", scan::kEnd},     {"\x1b[4~", scan::kEnd},    {"\x1b[8~", scan::kEnd},
    {"\x1b[A", scan::kUp},      {"\x1bOA", scan::kUp},      {"\x1b[B", scan::kDown},
    {"\x1bOB", scan::kDown},    {"\x1b[C", scan::kRight},   {"\x1bOC", scan::kRight},
    {"\x1b[D", scan::kLeft},    {"\x1bOD", scan::kLeft},    {"\x1b[2~", scan::kInsert},
    {"\x1b[3~", scan::kDelete}, {"\x1b[5~", scan::kPageUp}, {"\x1b[6~", scan::kPageDown},
    {"\033d", scan::kAltD},     {"\033D", scan::kAltD},
};

enum class Form { kPartial, kComplete, kNotASequence };

bool IsParameter(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }  // parameters, intermediates
bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The shape of the bytes after ESC: ESC "[" parameters final (CSI), ESC "O" parameters final
// (SS3), ESC "[[" and one byte (the Linux console's F1-F5), or no sequence at all.
Form Classify(const std::uint8_t* bytes, int length) {
  if (length < 2) return Form::kPartial;
  if (bytes[1] != '[' && bytes[1] != 'O') return Form::kNotASequence;
  if (length == 2) return Form::kPartial;
  if (bytes[1] == '[' && bytes[2] == '[') return length == 3 ? Form::kPartial : Form::kComplete;
  for (int i = 2; i < length; ++i) {
    if (IsFinal(bytes[i])) return i == length - 1 ? Form::kComplete : Form::kNotASequence;
    if (!IsParameter(bytes[i])) return Form::kNotASequence;
  }
  return Form::kPartial;
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::uint64_t now_ms) {
  Expire(now_ms);
  last_byte_ms_ = now_ms;
  if (discarding_) {
    if (IsParameter(byte)) return;
    discarding_ = false;
    if (IsFinal(byte)) return;
  }
  if (pending_length_ == 0) {
    if (byte == kEscape) {
      pending_[pending_length_++] = byte;
    } else {
      PushByte(byte);
    }
    return;
  }
  if (pending_length_ == kMaxPending) {
    // Longer than any key sends: some other report; drop it up to its end.
    pending_length_ = 0;
    discarding_ = true;
    Feed(byte, now_ms);
    return;
  }
  pending_[pending_length_++] = byte;
  Resolve();
}

void KeyDecoder::Resolve() {
  const std::string_view pending(reinterpret_cast<const char*>(pending_),
                                 static_cast<std::size_t>(pending_length_));
  for (const KeySequence& sequence : kKeySequences) {
    if (sequence.bytes == pending) {
      pending_length_ = 0;
      PushExtended(sequence.scan_code);
      return;
    }
  }
  switch (Classify(pending_, pending_length_)) {
    case Form::kPartial:
      return;
    case Form::kComplete:
      pending_length_ = 0;  // a key this program has no use for
      return;
    case Form::kNotASequence: {
      // ESC and then ordinary keys: ESC stands for itself, the rest is fed again (it may
      // hold the start of the next sequence).
      std::uint8_t rest[kMaxPending];
      const int rest_length = pending_length_ - 1;
      for (int i = 0; i < rest_length; ++i) rest[i] = pending_[i + 1];
      pending_length_ = 0;
      Push(kEscape);
      for (int i = 0; i < rest_length; ++i) Feed(rest[i], last_byte_ms_);
      return;
    }
  }
}

void KeyDecoder::Expire(std::uint64_t now_ms) {
  if (pending_length_ == 0 && !discarding_) return;
  if (now_ms - last_byte_ms_ < static_cast<std::uint64_t>(kEscapeTimeMs)) return;
  discarding_ = false;
  TakePendingAsBytes();
}

int KeyDecoder::MsUntilExpiry(std::uint64_t now_ms) const {
  if (pending_length_ == 0 && !discarding_) return -1;
  const std::uint64_t waited = now_ms - last_byte_ms_;
  if (waited >= static_cast<std::uint64_t>(kEscapeTimeMs)) return 0;
  return kEscapeTimeMs - static_cast<int>(waited);
}

void KeyDecoder::TakePendingAsBytes() {
  const int length = pending_length_;
  pending_length_ = 0;
  for (int i = 0; i < length; ++i) PushByte(pending_[i]);
}

std::uint8_t KeyDecoder::TakeKey() {
  const std::uint8_t key = queue_[head_ % kQueueSize];
  ++head_;
  return key;
}

void KeyDecoder::Push(std::uint8_t key) {
  if (tail_ - head_ >= kQueueSize) return;  // full: the key is lost, as on a full PC buffer
  queue_[tail_ % kQueueSize] = key;
  ++tail_;
}

void KeyDecoder::PushExtended(std::uint8_t scan_code) {
  if (tail_ - head_ > kQueueSize - 2) return;  // both bytes or neither
  Push(0);
  Push(scan_code);
}

// A bare 0 would make the next key a scan code (Ctrl-Space then "C" would act as F9).
void KeyDecoder::PushByte(std::uint8_t byte) {
  if (byte == kNul) {
    PushExtended(kCtrlAtScanCode);
  } else {
    Push(byte == kDelete ? kBackspace : byte);
  }
}

}  // namespace platform
