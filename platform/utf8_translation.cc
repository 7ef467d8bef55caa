#include "platform/utf8_translation.h"

#include <array>

#include "platform/cp437.h"

namespace platform {

namespace {

// Unicode to code page 437 for the upper half of the page: the 128 code points, sorted, each with
// its byte, so that a lookup is a binary search.
struct Reverse {
  char32_t code_point;
  std::uint8_t byte;
};

constexpr std::array<Reverse, 128> BuildReverse() {
  std::array<Reverse, 128> table{};
  for (int i = 0; i < 128; ++i) table[i] = {0, static_cast<std::uint8_t>(0x80 + i)};
  return table;
}

struct ReverseTable {
  std::array<Reverse, 128> entries;
  ReverseTable() : entries(BuildReverse()) {
    for (Reverse& entry : entries) entry.code_point = Cp437ToUnicode(entry.byte);
    // Insertion sort: 128 entries, once.
    for (std::size_t i = 1; i < entries.size(); ++i) {
      Reverse moving = entries[i];
      std::size_t j = i;
      for (; j > 0 && entries[j - 1].code_point > moving.code_point; --j) entries[j] = entries[j - 1];
      entries[j] = moving;
    }
  }
};

const ReverseTable& Table() {
  static const ReverseTable table;
  return table;
}

// The code page 437 byte for a code point above 127; -1 when the page has none.
int Cp437FromUnicode(char32_t code_point) {
  const auto& entries = Table().entries;
  std::size_t low = 0;
  std::size_t high = entries.size();
  while (low < high) {
    std::size_t middle = (low + high) / 2;
    if (entries[middle].code_point < code_point) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < entries.size() && entries[low].code_point == code_point) return entries[low].byte;
  return -1;
}

}  // namespace

bool ParseUtf8Setting(const char* text, Utf8Setting* setting) {
  struct Name {
    const char* text;
    Utf8Setting value;
  };
  static constexpr Name kNames[] = {
      {"off", Utf8Setting::kOff}, {"on", Utf8Setting::kOn}, {"auto", Utf8Setting::kAuto}};
  for (const Name& name : kNames) {
    const char* a = text;
    const char* b = name.text;
    while (*a != '\0' && *b != '\0' && (*a | 0x20) == *b) {
      ++a;
      ++b;
    }
    if (*a == '\0' && *b == '\0') {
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
      int cp437 = Cp437FromUnicode(code_point_);
      if (cp437 >= 0) bytes[kept++] = static_cast<std::uint8_t>(cp437);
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
