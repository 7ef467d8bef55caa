/*
 * Runs the decoder over a table of accepted and refused texts, then over buffers just large enough
 * and one byte too small. Decode folds the result and the bytes into one value, so that a single
 * comparison checks both.
 */
#include "platform/text/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Decoded {
  bool ok;
  std::string bytes;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& decoded) {
  return out << (decoded.ok ? "ok '" : "refused '") << decoded.bytes << "'";
}

// `room` is the part of the 16-byte array the decoder may fill, so it must not exceed 16.
Decoded Decode(std::string_view text, std::size_t room = 16) {
  std::uint8_t out[16];
  std::size_t size = 0;
  const bool ok = platform::DecodeBase64(text, std::span(out, room), size);
  // A refused text may leave some bytes in `out`, so they are left out of the comparison.
  return {ok, ok ? std::string(reinterpret_cast<const char*>(out), size) : std::string()};
}

TEST(Base64Test, DecodesTheRfcExamplesAndRefusesWhatIsNotBase64) {
  struct Case {
    std::string_view text;
    Decoded decoded;
  } cases[] = {
      {"", {true, ""}},
      {"Zg==", {true, "f"}},
      {"Zm8=", {true, "fo"}},
      {"Zm9v", {true, "foo"}},
      {"Zm9vYmFy", {true, "foobar"}},
      {"+/+/", {true, "\xFB\xFF\xBF"}},
      {"Zm9vYg", {false, ""}},    // unpadded
      {"Zm9v\n", {false, ""}},    // a line end
      {"Zm=v", {false, ""}},      // '=' inside
      {"Z===", {false, ""}},      // more padding than a group has
      {"Zm9-", {false, ""}},      // the URL alphabet
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.decoded) << c.text;
  EXPECT_EQ(Decode("Zm9vYmFy", 6), (Decoded{true, "foobar"}));
  // Five bytes are stored before the sixth finds the buffer full.
  EXPECT_EQ(Decode("Zm9vYmFy", 5), (Decoded{false, ""})) << "one byte more than the room";
}

}  // namespace
