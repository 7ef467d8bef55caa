/*
 * Checks the conversion between code page 437 and UTF-8 in both directions, the setting's parser
 * and the cursor report reader. The encoder's output for the whole upper half is fed back through
 * the decoder, which ties the two directions together. Decoder cases run in one piece and byte by
 * byte, so a sequence split between calls must give the same result as a whole one.
 */
#include "platform/line/utf8_translation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CursorReportReader;
using platform::Utf8Decoder;

std::string Encode(const std::string& cp437) {
  std::string out;
  for (unsigned char b : cp437) {
    // Three bytes hold the longest encoding of one code page byte.
    std::uint8_t bytes[3];
    int n = platform::Utf8FromCp437(b, bytes);
    out.append(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(n));
  }
  return out;
}

TEST(Utf8FromCp437, BoxDrawingAndBlocksBecomeTheirCharactersWhileAsciiPasses) {
  struct Case {
    std::string cp437;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xc9\xcd\xbb", "\u2554\u2550\u2557"},          // double box corner, bar, corner
      {"\xb0\xb1\xb2\xdb", "\u2591\u2592\u2593\u2588"},  // shades and the full block
      {"\x82t\xe9", "\u00e9t\u0398"},                   // é, t, Θ
      {"\xff", "\u00a0"},
      {"\x1b[1;33mHi\r\n\x07\x7f", "\x1b[1;33mHi\r\n\x07\x7f"},  // escape sequences, controls
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.cp437), c.utf8);
}

// All 128 upper bytes share one buffer; decoding shrinks it in place, so only the first `kept`
// bytes are compared.
TEST(Utf8FromCp437, EveryUpperByteComesBackThroughTheDecoder) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; ++b) all.push_back(static_cast<char>(b));
  std::string utf8 = Encode(all);
  Utf8Decoder decoder;
  std::size_t kept = decoder.Decode(reinterpret_cast<std::uint8_t*>(utf8.data()), utf8.size());
  EXPECT_EQ(utf8.substr(0, kept), all);
}

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::string cp437;
};

// In the overlong row, C1h 81h decodes to 41h, below the minimum of 80h for two bytes, so no 'A'
// appears. Literals are split where a letter such as 'a' or 'b' follows a hex escape, which would
// otherwise take it as another digit.
const DecodeCase kDecodes[] = {
    {"plain text and escape sequences pass", "ab\x1b[A\r", "ab\x1b[A\r"},
    {"accented letters become their bytes", "\u00e9t\u00e9 \u00c7a", "\x82t\x82 \x80" "a"},
    {"a character the page lacks is dropped", "a\u20acb\U0001F600c", "abc"},
    {"a lower-half glyph is not turned into a control code", "a\u263a\u2302b", "ab"},
    {"an overlong form is dropped", "a\xc1\x81" "b\xe0\x80\xa9" "c", "abc"},
    {"stray continuation bytes are dropped", "a\x80\xbf" "b", "ab"},
    {"an ASCII byte ends a broken sequence", "\xc3" "a\xe2\x95" "b", "ab"},
    {"bytes that never occur in UTF-8 are dropped", "a\xff\xfe" "b", "ab"},
    {"a lead byte restarts the sequence", "\xe2\xc3\xa9", "\x82"},
};

TEST(Utf8Decoder, TurnsUtf8InputIntoCodePage437) {
  for (const DecodeCase& c : kDecodes) {
    for (std::size_t piece : {std::size_t{100}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", byte by byte" : ""));
      Utf8Decoder decoder;
      std::string out;
      for (std::size_t at = 0; at < c.utf8.size(); at += piece) {
        std::string chunk = c.utf8.substr(at, piece);
        std::size_t kept = decoder.Decode(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
        out += chunk.substr(0, kept);
      }
      EXPECT_EQ(out, c.cp437);
    }
  }
}

TEST(Utf8Setting, ParsesTheThreeValues) {
  platform::Utf8Setting setting = platform::Utf8Setting::kOff;
  EXPECT_TRUE(platform::ParseUtf8Setting("AUTO", &setting));
  EXPECT_EQ(setting, platform::Utf8Setting::kAuto);
  EXPECT_TRUE(platform::ParseUtf8Setting("on", &setting));
  EXPECT_EQ(setting, platform::Utf8Setting::kOn);
  EXPECT_TRUE(platform::ParseUtf8Setting("Off", &setting));
  EXPECT_EQ(setting, platform::Utf8Setting::kOff);
  // The last good parse left the setting off, so these also show that a failed parse keeps the old
  // value.
  for (const char* bad : {"", "o", "onn", "yes", "autox"}) {
    EXPECT_FALSE(platform::ParseUtf8Setting(bad, &setting)) << bad;
    EXPECT_EQ(setting, platform::Utf8Setting::kOff);
  }
}

TEST(CursorReportReader, FindsTheColumnAfterOtherBytes) {
  struct Case {
    std::string received;
    int column;  // -1: no report
  };
  // A second ESC in a row still counts as the start of a report. Missing numbers are accepted: an
  // empty column gives 0, and an empty row does not matter.
  const Case cases[] = {
      {"\x1b[1;2R", 2},
      {"xy\x1b\x1b[12;3R", 3},
      {"\x1b[5;R", 0},
      {"\x1b[;3R", 3},
      {"\x1b[1;2", -1},
      {"\x1b[1;2H", -1},
      {"\x1b" "O1;2R", -1},
  };
  for (const Case& c : cases) {
    CursorReportReader reader;
    int column = -1;
    for (unsigned char b : c.received) {
      if (reader.Feed(b)) column = reader.column();
    }
    EXPECT_EQ(column, c.column) << c.received.substr(1);
  }
}

}  // namespace
