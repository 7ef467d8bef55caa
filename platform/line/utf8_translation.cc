#include "platform/line/utf8_translation.h"

#include "platform/text/cp437.h"
#include "platform/text/upper_case.h"

namespace platform {

bool ParseUtf8Setting(const char* text, Utf8Setting* setting) {
  struct Name {
    const char* text;
    Utf8Setting value;
  };
  static constexpr Name kNames[] = {
      {"off", Utf8Setting::kOff}, {"on", Utf8Setting::kOn}, {"auto", Utf8Setting::kAuto}};
  for (const Name& name : kNames) {
    if (SameIgnoringCase(text, name.text)) {
      *setting = name.value;
      return true;
    }
  }
  return false;
}

int Utf8FromCp437(std::uint8_t byte, std::uint8_t* out) {
  if (byte < 0x80) {
    out[0] = byte;
    return 1;
  }
  char text[4];
  int count = Cp437ToUtf8(byte, text);
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(text[i]);
  return count;
}

std::size_t Utf8Decoder::Decode(std::uint8_t* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b = bytes[i];
    if (b < 0x80) {
      needed_ = 0;
      bytes[kept++] = b;
      continue;
    }
    if ((b & 0xC0) == 0x80) {  // a continuation byte
      if (needed_ == 0) continue;  // stray: dropped
      code_point_ = (code_point_ << 6) | (b & 0x3F);
      if (--needed_ > 0) continue;
      if (code_point_ < minimum_) continue;  // overlong form
      // Only the upper half: a glyph the PC draws for a control code (☺ for 01h) stays a glyph,
      // never a control code in the keys.
      std::uint8_t cp437 = 0;
      if (UnicodeToCp437(code_point_, cp437) && cp437 >= 0x80) bytes[kept++] = cp437;
      continue;
    }
    // A lead byte starts a new character (one in progress is dropped).
    if ((b & 0xE0) == 0xC0) {
      code_point_ = b & 0x1F;
      needed_ = 1;
      minimum_ = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      code_point_ = b & 0x0F;
      needed_ = 2;
      minimum_ = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      code_point_ = b & 0x07;
      needed_ = 3;
      minimum_ = 0x10000;
    } else {
      needed_ = 0;  // F8h-FFh never occur in UTF-8
    }
  }
  return kept;
}

bool CursorReportReader::Feed(std::uint8_t byte) {
  switch (state_) {
    case 0:
      if (byte == 0x1B) state_ = 1;
      return false;
    case 1:
      state_ = byte == '[' ? 2 : (byte == 0x1B ? 1 : 0);
      return false;
    case 2:  // the row
      if (byte >= '0' && byte <= '9') return false;
      state_ = byte == ';' ? 3 : 0;
      number_ = 0;
      return false;
    default:  // the column
      if (byte >= '0' && byte <= '9' && number_ < 1000) {
        number_ = number_ * 10 + (byte - '0');
        return false;
      }
      state_ = 0;
      if (byte != 'R') return false;
      column_ = number_;
      return true;
  }
}

}  // namespace platform
