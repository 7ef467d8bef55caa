#include "platform/line/rlogin_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kCookie = "\xff\xffss";
const std::string kWindow = kCookie + std::string("\x00\x19\x00\x50\x00\x00\x00\x00", 8);  // 25 x 80

// Feeds `bytes` to a new layer in two reads, split after `split` bytes, each in a buffer with
// the room the layer asks for beyond it; returns the keys that came out.
std::string Through(const std::string& bytes, std::size_t split) {
  platform::RloginProtocol rlogin;
  std::string keys;
  for (const std::string& piece : {bytes.substr(0, split), bytes.substr(split)}) {
    std::string buffer = piece + std::string(static_cast<std::size_t>(rlogin.HeldMax()), '?');
    std::size_t kept = rlogin.Receive(reinterpret_cast<std::uint8_t*>(buffer.data()), piece.size());
    keys += buffer.substr(0, kept);
  }
  return keys;
}

struct Case {
  const char* name;
  std::string received;
  std::string keys;
};

TEST(RloginProtocolTest, WindowSizesNeverReachTheGameWhereverTheReadsSplitThem) {
  const Case cases[] = {
      {"keys alone", "abc\r", "abc\r"},
      {"a window size between keys", "a" + kWindow + "b", "ab"},
      {"two window sizes back to back", kWindow + kWindow + "x", "x"},
      {"a window size whose numbers hold 0xFF and 's'", kCookie + "\xff\xffss\xff\xffss" + "k", "k"},
      {"a lone 0xFF key", "a\xff" "b", "a\xff" "b"},
      {"0xFF 0xFF not followed by s", "\xff\xff" "ab", "\xff\xff" "ab"},
      {"half a cookie then keys", "\xff\xffs" "a", "\xff\xffs" "a"},
      {"a third 0xFF before the cookie", "\xff" + kWindow + "z", "\xffz"},
      {"0xFF 0xFF s 0xFF then a cookie", "\xff\xffs" + kWindow + "q", "\xff\xffsq"},
  };
  for (const Case& c : cases) {
    for (std::size_t split = 0; split <= c.received.size(); ++split) {
      EXPECT_EQ(Through(c.received, split), c.keys) << c.name << ", split after " << split;
    }
  }
}

}  // namespace
