/*
 * Checks the code page 437 conversions in both directions. Known glyphs are compared with literal
 * code points and UTF-8 bytes; then all 256 bytes are encoded and read back by a strict decoder
 * written here, so an encoder error cannot hide behind a matching one in the decoder. The encoder
 * is also tried at the limits of each sequence length, and bytes from 80h must survive the trip to
 * Unicode and back.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string Utf8Of(std::uint8_t ch) {
  // The encoder writes no terminating zero, so the string is built from the returned length.
  char bytes[4];
  return std::string(bytes, static_cast<std::size_t>(Cp437ToUtf8(ch, bytes)));
}

TEST(Cp437Test, GlyphsTheDoorDraws) {
  struct Case {
    std::uint8_t ch;
    char32_t code_point;
    const char* utf8;
  };
  const Case cases[] = {
      {0xFE, U'\u25A0', "\xE2\x96\xA0"},  // ■
      {0xDB, U'\u2588', "\xE2\x96\x88"},  // █
      {0xDF, U'\u2580', "\xE2\x96\x80"},  // ▀
      {0xDC, U'\u2584', "\xE2\x96\x84"},  // ▄
      {0xC4, U'\u2500', "\xE2\x94\x80"},  // ─
      {0xCD, U'\u2550', "\xE2\x95\x90"},  // ═
      {0xB3, U'\u2502', "\xE2\x94\x82"},  // │
      {0xB0, U'\u2591', "\xE2\x96\x91"},  // ░
      {0x01, U'\u263A', "\xE2\x98\xBA"},  // ☺
      {0x1B, U'\u2190', "\xE2\x86\x90"},  // ← (ESC as the PC shows it)
      {0x7F, U'\u2302', "\xE2\x8C\x82"},  // ⌂
      {0x82, U'\u00E9', "\xC3\xA9"},      // é
      {0xE1, U'\u00DF', "\xC3\x9F"},      // ß
      {0x00, U' ', " "},
      {'A', U'A', "A"},
      {'~', U'~', "~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.ch), c.code_point) << std::hex << int{c.ch};
    EXPECT_EQ(Utf8Of(c.ch), c.utf8) << std::hex << int{c.ch};
  }
}

// Decodes one UTF-8 sequence strictly (shortest form, no surrogates); -1 when invalid.
long DecodeUtf8(const std::string& bytes) {
  // A plain char may be signed; without the cast a byte from 80h could turn negative and spoil the
  // comparisons and shifts below.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() == 1) return b(0) < 0x80 ? b(0) : -1;
  int length = (b(0) & 0xE0) == 0xC0   ? 2
               : (b(0) & 0xF0) == 0xE0 ? 3
               : (b(0) & 0xF8) == 0xF0 ? 4
                                       : 0;
  if (length != static_cast<int>(bytes.size())) return -1;
  // Keeps the payload bits of the lead byte: for length 3 the mask is 7Fh >> 3 = 0Fh. E2 96 A0
  // starts as 2, becomes 96h with the second byte and 25A0h with the third.
  long cp = b(0) & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  // Indexed by sequence length, the least code point that needs that many bytes. C1 81 would
  // decode to 41h, below 80h, and is refused as overlong.
  const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < smallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
  return cp;
}

TEST(Cp437Test, EveryByteEncodesToValidUtf8OfItsCodePoint) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int ch = 0; ch < 256; ++ch) {
    const std::string utf8 = Utf8Of(static_cast<std::uint8_t>(ch));
    ASSERT_GE(utf8.size(), 1u);
    ASSERT_LE(utf8.size(), 3u);
    EXPECT_EQ(DecodeUtf8(utf8), static_cast<long>(Cp437ToUnicode(static_cast<std::uint8_t>(ch))))
        << "byte " << ch;
    // A glyph never turns into a control code on the terminal.
    const char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    // Codes 80h-9Fh are controls too and are barred with those below 20h and DEL; A0h, the
    // no-break space, passes.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << "byte " << ch;
  }
}

TEST(Cp437Test, EncoderCoversEveryLengthAndReplacesInvalidCodePoints) {
  struct Case {
    char32_t code_point;
    const char* utf8;
  };
  // The valid rows sit on both sides of each change of length: 7Fh/80h, 7FFh/800h and
  // FFFFh/10000h. The last two, a surrogate and a value past the range, must give EF BF BD, which
  // is U+FFFD.
  const Case cases[] = {
      {U'\x7F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
      {static_cast<char32_t>(0xD800), "\xEF\xBF\xBD"},
      {static_cast<char32_t>(0x110000), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    char bytes[4];
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(EncodeUtf8(c.code_point, bytes))), c.utf8)
        << std::hex << static_cast<unsigned long>(c.code_point);
  }
}

}  // namespace
TEST(Cp437Test, GlyphsAboveAsciiMapBackToTheirByte) {
  // Every byte from 80h shows a glyph of its own, so the way back gives the same byte.
  for (int ch = 0x80; ch < 256; ++ch) {
    std::uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(ch)), back)) << "byte " << ch;
    EXPECT_EQ(back, ch);
  }
  struct Case {
    char32_t code_point;
    bool found;
    int byte;
  };
  const Case cases[] = {
      {U'A', true, 0x41}, {U'	', true, 0x09}, {U'☺', true, 0x01}, {U'⌂', true, 0x7F},
      {U'é', true, 0x82}, {U' ', true, 0xFF}, {U'€', false, 0}, {U'’', false, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t back = 0;
    EXPECT_EQ(UnicodeToCp437(c.code_point, back), c.found) << std::hex << static_cast<unsigned long>(c.code_point);
    // For a code point without a byte only the false result counts; the 0 in its row is a filler.
    if (c.found) {
      EXPECT_EQ(back, c.byte);
    }
  }
}

}  // namespace platform
