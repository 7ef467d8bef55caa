// The RLogin handshake (RFC 1282) as the game server reads it from a board's connection: a NUL,
// the client user name, a NUL, the server user name, a NUL, the terminal type and speed
// ("ansi-bbs/38400"), a NUL. The server answers one NUL once it accepts the connection; what
// follows the handshake belongs to the session (the door's line, platform/line/rlogin_protocol.h).
//
// A pure state machine, time passed in: Feed takes bytes as they come, Tick the time, Closed the
// end of the connection. It is done after the fourth NUL (Feed takes no byte beyond it), or
// refused: a first byte that is not a NUL (no RLogin client), a field longer than its limit, no
// end within kHandshakeMs of the start, or the connection closed first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_config.h"

namespace server {

inline constexpr std::uint64_t kHandshakeMs = 10000;
// The longest fields taken. The user names are those of the systems of the day (16 bytes), here
// room for a caller's name or a board's key (kMaxKeyLength) in either; a terminal field is a
// type and a speed.
inline constexpr std::size_t kMaxUserField = 64;
inline constexpr std::size_t kMaxTerminalField = 64;

enum class HandshakeState { kReading, kDone, kRefused };
enum class HandshakeRefusal { kNone, kNotRlogin, kFieldTooLong, kTimedOut, kClosed };

class RloginHandshake {
 public:
  explicit RloginHandshake(std::uint64_t start_ms) : deadline_ms_(start_ms + kHandshakeMs) {}

  // Takes bytes from the front of `bytes` while the handshake reads; returns how many it took.
  std::size_t Feed(const std::uint8_t* bytes, std::size_t count);
  // The time now: past the deadline, a handshake still reading is refused (kTimedOut).
  void Tick(std::uint64_t now_ms);
  // The client closed the connection: a handshake still reading is refused (kClosed).
  void Closed();

  HandshakeState state() const { return state_; }
  HandshakeRefusal refusal() const { return refusal_; }
  std::uint64_t deadline_ms() const { return deadline_ms_; }
  // The fields, valid once done.
  const std::string& client_user() const { return fields_[0]; }
  const std::string& server_user() const { return fields_[1]; }
  const std::string& terminal() const { return fields_[2]; }

 private:
  void Refuse(HandshakeRefusal why);

  std::uint64_t deadline_ms_;
  HandshakeState state_ = HandshakeState::kReading;
  HandshakeRefusal refusal_ = HandshakeRefusal::kNone;
  int field_ = -1;  // -1: before the first NUL; 0-2: the field being read
  std::string fields_[3];
};

// Who a done handshake says is calling: the field that equals a board's key names the board
// (keys compared in constant time, the fields in either order), the other is the caller's name.
// A name with nothing in it but blanks and control characters is none (kNoName).
enum class LinkRefusal { kNone, kWrongKey, kNoName };
struct Link {
  LinkRefusal refusal = LinkRefusal::kNone;
  int board = -1;      // index in the boards
  std::string caller;  // the name as it was sent
  std::int32_t speed = 0;  // the terminal field's speed, 0 when it gives none
};
Link IdentifyLink(const RloginHandshake& handshake, const std::vector<Board>& boards);

// True when `a` and `b` are the same bytes; the time taken depends only on their lengths' larger.
bool SameKey(std::string_view a, std::string_view b);

// The speed after the last '/' of a terminal field ("ansi-bbs/38400": 38400); 0 without one.
// Anything else in the field (a door code such as "xtrn=quizlord") is passed over.
std::int32_t TerminalSpeed(std::string_view terminal);

}  // namespace server
