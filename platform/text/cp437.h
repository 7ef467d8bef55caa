// Code page 437, the PC's character set, as Unicode: the glyphs the PC's screen shows for each of
// the 256 byte values (control codes included, as the PC draws them in video memory).
#pragma once

#include <cstdint>

namespace platform {

// The code point shown for a byte; 00h shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t ch);

// Writes `code_point` as UTF-8 to `out`, which has room for 4 bytes, and returns the number of
// bytes written (1-4). Surrogates and values past 10FFFFh are written as U+FFFD.
int EncodeUtf8(char32_t code_point, char* out);

// The byte whose glyph is `code_point`: below 80h the code point itself (control codes
// included), above it the byte the table shows that glyph for. False when no byte shows it.
bool UnicodeToCp437(char32_t code_point, std::uint8_t& ch);

// The UTF-8 form of a byte's glyph (at most 3 bytes: every glyph lies in the basic plane),
// written to `out`; returns the number of bytes.
int Cp437ToUtf8(std::uint8_t ch, char* out);

}  // namespace platform
