// The local key decoder over any bytes at any pace: extended keys always come as their two
// bytes, a partial sequence never waits longer than the escape time, a byte that arrives with
// nothing waiting is its key at once, and bytes typed slower than the escape time are all taken
// as they are.
// Input: the first byte's bit 0 picks the pace (slow: every byte after the escape time), bit 1
// whether the keys are taken after every byte or only at the end (the queue may fill); then
// pairs of a byte and the milliseconds before it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/local/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using platform::KeyDecoder;

constexpr std::uint8_t kEscape = 0x1B;

// The key or keys one byte stands for when it is no part of a sequence.
std::string KeysOfByte(std::uint8_t byte) {
  if (byte == 0x7F) return "\b";
  if (byte == 0x00) return std::string("\0\x03", 2);
  return std::string(1, static_cast<char>(byte));
}

// Takes every key waiting; false when an extended key's 0 is the last of them (its scan code
// missing).
bool TakeKeys(KeyDecoder& decoder, std::string& keys) {
  bool scan_code_due = false;
  while (decoder.HasKey()) {
    const std::uint8_t key = decoder.TakeKey();
    keys.push_back(static_cast<char>(key));
    scan_code_due = !scan_code_due && key == 0;
  }
  return !scan_code_due;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputParts input(data, size);
  const std::uint8_t mode = input.TakeByte();
  const bool slow = (mode & 1) != 0;
  const bool take_each = (mode & 2) != 0;

  KeyDecoder decoder;
  std::uint64_t now = 1000;
  std::string keys;
  std::string as_bytes;  // every byte as its own key
  while (!input.rest().empty()) {
    const std::uint8_t byte = input.TakeByte();
    const std::uint8_t pause = input.TakeByte();
    now += slow ? KeyDecoder::kEscapeTimeMs + pause : pause % 8;
    as_bytes += KeysOfByte(byte);

    const bool nothing_waits = decoder.MsUntilExpiry(now) == -1;
    const std::size_t before = keys.size();
    decoder.Feed(byte, now);
    const int wait = decoder.MsUntilExpiry(now);
    fuzz_support::Check(wait >= -1 && wait <= KeyDecoder::kEscapeTimeMs,
                        "a partial sequence waits at most the escape time");
    if (!take_each) continue;
    fuzz_support::Check(TakeKeys(decoder, keys), "an extended key comes whole");
    if (nothing_waits && byte != kEscape) {
      fuzz_support::Check(keys.substr(before) == KeysOfByte(byte),
                          "a byte with nothing waiting is its key at once");
    }
  }
  decoder.Expire(now + KeyDecoder::kEscapeTimeMs);
  fuzz_support::Check(decoder.MsUntilExpiry(now + KeyDecoder::kEscapeTimeMs) == -1,
                      "nothing waits after the escape time");
  fuzz_support::Check(TakeKeys(decoder, keys), "an extended key comes whole");
  if (slow && take_each) fuzz_support::Check(keys == as_bytes, "slow bytes are taken as they are");
  return 0;
}
