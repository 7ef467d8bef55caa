// The UTF-8 caller's input over any bytes: the code page 437 bytes left do not depend on how
// the input was cut into reads, there are never more of them than bytes came in, bytes 0-127
// pass in order, and what a UTF-8 terminal sends for any code page 437 text decodes to that
// text again.
// Input: the first byte sets the sizes of the reads; the rest is what the caller sends (and,
// for the round trip, the text shown).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/line/utf8_translation.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The decoder's output for `input` read `piece` bytes at a time.
Bytes DecodeInPieces(const Bytes& input, std::size_t piece) {
  platform::Utf8Decoder decoder;
  Bytes decoded;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    Bytes read(input.begin() + static_cast<std::ptrdiff_t>(at),
               input.begin() + static_cast<std::ptrdiff_t>(
                                   at + piece < input.size() ? at + piece : input.size()));
    const std::size_t kept = decoder.Decode(read.data(), read.size());
    fuzz_support::Check(kept <= read.size(), "no more bytes than were read");
    decoded.insert(decoded.end(), read.begin(), read.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  return decoded;
}

Bytes Below128(const Bytes& bytes) {
  Bytes low;
  for (std::uint8_t b : bytes) {
    if (b < 0x80) low.push_back(b);
  }
  return low;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputParts input(data, size);
  const std::size_t piece = 1 + input.TakeByte() % 8;
  const Bytes sent(input.rest().begin(), input.rest().end());

  const Bytes whole = DecodeInPieces(sent, sent.empty() ? 1 : sent.size());
  fuzz_support::Check(DecodeInPieces(sent, piece) == whole,
                      "the same bytes however the input is cut");
  fuzz_support::Check(Below128(whole) == Below128(sent), "bytes 0-127 pass in order");

  // The same bytes as code page 437 text that the terminal shows and sends back as UTF-8.
  Bytes as_utf8;
  for (std::uint8_t b : sent) {
    std::uint8_t encoded[4];
    const int count = platform::Utf8FromCp437(b, encoded);
    as_utf8.insert(as_utf8.end(), encoded, encoded + count);
  }
  fuzz_support::Check(DecodeInPieces(as_utf8, piece) == sent,
                      "code page 437 text comes back as it went out");
  return 0;
}
