#include "platform/local/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/local/keyboard.h"

namespace platform {
namespace {

// Keys as text: an extended key shows as "<0 xx>", other bytes as themselves.
std::string Drain(KeyDecoder& decoder) {
  std::string keys;
  while (decoder.HasKey()) {
    const std::uint8_t key = decoder.TakeKey();
    if (key == 0 && decoder.HasKey()) {
      char text[8];
      std::snprintf(text, sizeof text, "<0 %02X>", decoder.TakeKey());
      keys += text;
    } else {
      keys += static_cast<char>(key);
    }
  }
  return keys;
}

std::string Extended(std::uint8_t scan_code) {
  char text[8];
  std::snprintf(text, sizeof text, "<0 %02X>", scan_code);
  return text;
}

// Every form of every key, fed in one piece.
TEST(KeyDecoderTest, KnownSequencesBecomeScanCodes) {
  struct Case {
    const char* bytes;
    std::uint8_t scan_code;
  };
  const Case cases[] = {
      {"\x1b[17~", scan::kF6},      {"\x1b[18~", scan::kF7},    {"\x1b[20~", scan::kF9},
      {"\x1b[21~", scan::kF10},     {"\x1b[H", scan::kHome},    {"\x1bOH", scan::kHome},
      {"\x1b[1~", scan::kHome},     {"\x1b[7~", scan::kHome},   {"\033d", scan::kAltD},
      {"\033D", scan::kAltD},       {"\x1b[F", scan::kEnd},     {"\x1bOF", scan::kEnd},
      {"\x1b[4~", scan::kEnd},      {"\x1b[8~", scan::kEnd},    {"\x1b[A", scan::kUp},
      {"\x1bOA", scan::kUp},        {"\x1b[B", scan::kDown},    {"\x1bOB", scan::kDown},
      {"\x1b[C", scan::kRight},     {"\x1bOC", scan::kRight},   {"\x1b[D", scan::kLeft},
      {"\x1bOD", scan::kLeft},      {"\x1bOP", scan::kF1},      {"\x1b[11~", scan::kF1},
      {"\x1b[[A", scan::kF1},       {"\x1b[[E", scan::kF5},     {"\x1b[15~", scan::kF5},
      {"\x1b[19~", scan::kF8},      {"\x1b[3~", scan::kDelete}, {"\x1b[5~", scan::kPageUp},
      {"\x1b[6~", scan::kPageDown}, {"\x1b[2~", scan::kInsert},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    for (const char* p = c.bytes; *p != '\0'; ++p) decoder.Feed(static_cast<std::uint8_t>(*p), 100);
    EXPECT_EQ(Drain(decoder), Extended(c.scan_code)) << "sequence ESC" << (c.bytes + 1);
    EXPECT_EQ(decoder.MsUntilExpiry(100), -1) << "sequence ESC" << (c.bytes + 1);
  }
}

// A feed: bytes arriving together at one time (ms).
struct Feed {
  const char* bytes;
  std::uint64_t at_ms;
};

struct StreamCase {
  const char* name;
  std::vector<Feed> feeds;
  std::uint64_t expire_at_ms;  // Expire is called last with this time
  std::string keys;
};

TEST(KeyDecoderTest, Streams) {
  const std::string f6 = Extended(scan::kF6);
  const std::string home = Extended(scan::kHome);
  const StreamCase cases[] = {
      {"plain keys pass through", {{"aZ1 \r", 0}}, 0, "aZ1 \r"},
      {"DEL is the PC's backspace", {{"ab\x7f", 0}}, 0, "ab\b"},
      {"BS stays BS", {{"\b", 0}}, 0, "\b"},
      {"high bytes as they are", {{"\xe9", 0}}, 0, "\xe9"},
      {"lone ESC waits for the escape time", {{"\x1b", 0}}, 24, ""},
      {"lone ESC after the escape time", {{"\x1b", 0}}, 25, "\x1b"},
      {"ESC then a normal key", {{"\x1bx", 0}}, 0, "\x1bx"},
      {"ESC ESC: the first stands, the second waits", {{"\x1b\x1b", 0}}, 10, "\x1b"},
      {"ESC ESC after the escape time", {{"\x1b\x1b", 0}}, 30, "\x1b\x1b"},
      {"ESC before a sequence", {{"\x1b\x1b[17~", 0}}, 0, "\x1b" + f6},
      {"unknown CSI dropped", {{"\x1b[1;2Hq", 0}}, 0, "q"},
      {"unknown CSI with intermediate dropped", {{"\x1b[2 qq", 0}}, 0, "q"},
      {"unknown SS3 dropped", {{"\x1bOxq", 0}}, 0, "q"},
      {"unknown Linux console key dropped", {{"\x1b[[Zq", 0}}, 0, "q"},
      {"modified F6 dropped", {{"\x1b[17;5~", 0}}, 0, ""},
      {"sequence split across feeds", {{"\x1b[", 0}, {"1", 5}, {"7~", 10}}, 10, f6},
      {"split ESC O form", {{"\x1b", 0}, {"OH", 20}}, 20, home},
      {"slow bytes within the escape time of each other",
       {{"\x1b", 0}, {"[", 20}, {"H", 40}},
       40,
       home},
      {"partial sequence expires as its bytes", {{"\x1b[1", 0}}, 30, "\x1b[1"},
      {"late rest of a sequence is plain keys", {{"\x1b", 0}, {"[H", 40}}, 40, "\x1b[H"},
      {"control byte inside a sequence", {{"\x1b[1\r", 0}}, 0, "\x1b[1\r"},
      {"keys around a sequence", {{"a\x1b[Hb", 0}}, 0, "a" + home + "b"},
      {"overlong sequence dropped to its end", {{"\x1b[1;2;3;4;5;6;7;8;9;10;11;12mz", 0}}, 0, "z"},
      {"ESC [ alone expires as two keys", {{"\x1b[", 0}}, 25, "\x1b["},
  };
  for (const StreamCase& c : cases) {
    KeyDecoder decoder;
    for (const Feed& feed : c.feeds) {
      for (const char* p = feed.bytes; *p != '\0'; ++p) {
        decoder.Feed(static_cast<std::uint8_t>(*p), feed.at_ms);
      }
    }
    decoder.Expire(c.expire_at_ms);
    EXPECT_EQ(Drain(decoder), c.keys) << c.name;
  }
}

// NUL cannot sit in the stream table's texts; it comes as the PC's Ctrl-@, never as a bare 0
// that would make the following key a scan code.
TEST(KeyDecoderTest, NulIsCtrlAtAndLeavesTheNextKeyAlone) {
  KeyDecoder decoder;
  const std::uint8_t kBytes[] = {0x00, 'C', 0x00, 0x00, '@', 0x1b, 0x00};
  for (std::uint8_t b : kBytes) decoder.Feed(b, 0);
  decoder.Expire(100);
  const std::string ctrl_at = Extended(0x03);
  EXPECT_EQ(Drain(decoder), ctrl_at + "C" + ctrl_at + ctrl_at + "@" + ctrl_at);
}

TEST(KeyDecoderTest, ReportsHowLongAPartialSequenceStillWaits) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.MsUntilExpiry(0), -1);
  decoder.Feed(0x1b, 100);
  EXPECT_EQ(decoder.MsUntilExpiry(100), KeyDecoder::kEscapeTimeMs);
  EXPECT_EQ(decoder.MsUntilExpiry(110), KeyDecoder::kEscapeTimeMs - 10);
  EXPECT_EQ(decoder.MsUntilExpiry(200), 0);
  decoder.Feed('[', 110);
  EXPECT_EQ(decoder.MsUntilExpiry(110), KeyDecoder::kEscapeTimeMs);
  decoder.Feed('H', 111);
  EXPECT_EQ(decoder.MsUntilExpiry(111), -1);
}

TEST(KeyDecoderTest, FullQueueLosesKeysButNeverHalfAnExtendedKey) {
  KeyDecoder decoder;
  for (int i = 0; i < 255; ++i) decoder.Feed('k', 0);
  for (const char* p = "\x1b[17~"; *p != '\0'; ++p) decoder.Feed(static_cast<std::uint8_t>(*p), 0);
  decoder.Feed('x', 0);  // takes the last free place
  decoder.Feed('y', 0);  // lost
  std::string keys = Drain(decoder);
  EXPECT_EQ(keys, std::string(255, 'k') + "x");
  // Room again after the queue was read.
  for (const char* p = "\x1b[17~"; *p != '\0'; ++p) decoder.Feed(static_cast<std::uint8_t>(*p), 0);
  EXPECT_EQ(Drain(decoder), Extended(scan::kF6));
}

}  // namespace
}  // namespace platform
