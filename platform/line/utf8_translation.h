// The caller's terminal is UTF-8: code page 437 bytes above 127 go out as the Unicode character
// each one shows (box drawing, blocks, accented letters), and the caller's UTF-8 input comes back
// as code page 437 bytes. Bytes 0-127 (text, control codes, escape sequences) pass unchanged in
// both directions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

namespace platform {

// The per-port setting: off (code page 437 on the line, as a BBS terminal expects), on, or auto
// (decided at connect by the check below).
enum class Utf8Setting { kOff, kOn, kAuto };

// "off", "on" or "auto" (any letter case); false for anything else, leaving `setting` as it was.
bool ParseUtf8Setting(const char* text, Utf8Setting* setting);

// Whether a byte needs translating on the way out.
inline bool Utf8Translates(std::uint8_t byte) { return byte >= 0x80; }

// The UTF-8 bytes for one code page 437 byte (1-3 of them), written to `out`.
int Utf8FromCp437(std::uint8_t byte, std::uint8_t* out);

// Turns a caller's UTF-8 input into code page 437, in place. A character split across reads is
// completed by the next call. A character code page 437 has no byte for, and a malformed or
// overlong sequence, is dropped; a byte 0-127 ends any sequence in progress and passes as it is.
class Utf8Decoder {
 public:
  // Returns how many code page 437 bytes are left at the front of `bytes`.
  std::size_t Decode(std::uint8_t* bytes, std::size_t count);
  void Reset() { needed_ = 0; }

 private:
  char32_t code_point_ = 0;
  char32_t minimum_ = 0;  // the smallest code point the sequence's length may carry
  int needed_ = 0;        // continuation bytes still to come
};

// The translation as a layer of the caller's line (platform/line/line_layer.h): output encoded,
// input decoded.
class Utf8Translation : public LineLayer {
 public:
  std::size_t Receive(std::uint8_t* bytes, std::size_t count) override { return decoder_.Decode(bytes, count); }
  int Encode(std::uint8_t byte, std::uint8_t* out) override { return Utf8FromCp437(byte, out); }
  bool Encodes() const override { return true; }
  void Reset() { decoder_.Reset(); }

 private:
  Utf8Decoder decoder_;
};

// The check at connect that tells a UTF-8 terminal from a code page 437 one: at column 1 it is
// sent one two-byte UTF-8 character and a cursor position request. A UTF-8 terminal shows one
// character and reports column 2; a code page 437 one shows two and reports column 3. Then the
// erase goes out, which blanks what either kind showed and returns to column 1.
inline constexpr char kUtf8Probe[] = "\r\xc3\xa9\x1b[6n";  // U+00E9, two bytes
inline constexpr char kUtf8ProbeErase[] = "\r  \r";

// Reads a cursor position report (ESC "[" row ";" column "R") out of received bytes, fed one at
// a time; other bytes before it are skipped.
class CursorReportReader {
 public:
  // True once a whole report has been read; `column` then holds its column.
  bool Feed(std::uint8_t byte);
  int column() const { return column_; }

 private:
  int state_ = 0;
  int number_ = 0;
  int column_ = 0;
};

// What a reported column says: 2 is a UTF-8 terminal, anything else (3 for code page 437) not.
inline bool IsUtf8Column(int column) { return column == 2; }

}  // namespace platform
