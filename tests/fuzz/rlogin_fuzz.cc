// An RLogin connection's bytes, however they come: the game server's handshake parser takes the
// same bytes and gives the same fields whatever the reads' sizes, never a byte past the fourth
// NUL and never a field past its limit; the door's RLogin layer gives the caller's keys as a
// whole-stream reading gives them (every window-size message out, the cookie's first bytes at
// the end held back), whatever the reads' sizes.
// Input: the first byte sets the sizes of the pieces; the rest is what the client sends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/rlogin_protocol.h"
#include "server/rlogin_handshake.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Parsed {
  server::HandshakeState state;
  server::HandshakeRefusal refusal;
  std::size_t taken;
  std::string fields[3];
};

Parsed Parse(std::string_view bytes, std::size_t piece) {
  server::RloginHandshake handshake(0);
  std::size_t taken = 0;
  for (std::size_t at = 0; at < bytes.size() && handshake.state() == server::HandshakeState::kReading; at += piece) {
    const std::string_view chunk = bytes.substr(at, piece);
    const std::size_t took = handshake.Feed(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    fuzz_support::Check(took <= chunk.size(), "no more taken than given");
    fuzz_support::Check(took == chunk.size() || handshake.state() != server::HandshakeState::kReading,
                        "a handshake still reading takes all");
    taken += took;
  }
  return {handshake.state(), handshake.refusal(), taken,
          {handshake.client_user(), handshake.server_user(), handshake.terminal()}};
}

// The keys of the whole stream at once: a cookie and the eight bytes after it go, a cookie's
// first bytes at the very end are held (they may yet be one), every other byte is a key.
std::string WholeStreamKeys(std::string_view bytes) {
  const std::string_view cookie(reinterpret_cast<const char*>(platform::RloginProtocol::kCookie), 4);
  std::string keys;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::string_view rest = bytes.substr(i);
    if (rest.substr(0, 4) == cookie) {
      i += 4 + platform::RloginProtocol::kWindowSizeBytes;
    } else if (rest.size() < 4 && cookie.substr(0, rest.size()) == rest) {
      break;
    } else {
      keys.push_back(bytes[i++]);
    }
  }
  return keys;
}

std::string LayerKeys(std::string_view bytes, std::size_t piece) {
  platform::RloginProtocol rlogin;
  std::string keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string buffer(bytes.substr(at, piece));
    const std::size_t count = buffer.size();
    buffer.resize(count + static_cast<std::size_t>(rlogin.HeldMax()));
    const std::size_t kept = rlogin.Receive(reinterpret_cast<std::uint8_t*>(buffer.data()), count);
    fuzz_support::Check(kept <= count + static_cast<std::size_t>(rlogin.HeldMax()), "within the room");
    keys.append(buffer, 0, kept);
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputParts input(data, size);
  const std::size_t piece = 1 + input.TakeByte() % 17;
  const std::string_view bytes = input.rest();

  const Parsed whole = Parse(bytes, bytes.size() + 1);
  const Parsed pieces = Parse(bytes, piece);
  fuzz_support::Check(whole.state == pieces.state && whole.refusal == pieces.refusal && whole.taken == pieces.taken,
                      "the same handshake however the bytes are cut");
  for (int i = 0; i < 3; ++i) fuzz_support::Check(whole.fields[i] == pieces.fields[i], "the same fields");
  fuzz_support::Check(whole.fields[0].size() <= server::kMaxUserField && whole.fields[1].size() <= server::kMaxUserField &&
                          whole.fields[2].size() <= server::kMaxTerminalField,
                      "no field past its limit");
  if (whole.state == server::HandshakeState::kDone) {
    fuzz_support::Check(whole.taken >= 4 && bytes[whole.taken - 1] == '\0', "done at a NUL");
  }

  const std::string expected = WholeStreamKeys(bytes);
  fuzz_support::Check(LayerKeys(bytes, bytes.size() + 1) == expected, "the keys of the whole stream");
  fuzz_support::Check(LayerKeys(bytes, piece) == expected, "the same keys however the bytes are cut");
  return 0;
}
