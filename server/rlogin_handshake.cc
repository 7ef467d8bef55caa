#include "server/rlogin_handshake.h"

#include "server/caller_name.h"

namespace server {

void RloginHandshake::Refuse(HandshakeRefusal why) {
  state_ = HandshakeState::kRefused;
  refusal_ = why;
}

std::size_t RloginHandshake::Feed(const std::uint8_t* bytes, std::size_t count) {
  static constexpr std::size_t kLimits[3] = {kMaxUserField, kMaxUserField, kMaxTerminalField};
  std::size_t taken = 0;
  while (taken < count && state_ == HandshakeState::kReading) {
    const std::uint8_t b = bytes[taken++];
    if (field_ < 0) {
      if (b != 0) {
        Refuse(HandshakeRefusal::kNotRlogin);
      } else {
        field_ = 0;
      }
    } else if (b == 0) {
      if (++field_ == 3) state_ = HandshakeState::kDone;
    } else if (fields_[field_].size() == kLimits[field_]) {
      Refuse(HandshakeRefusal::kFieldTooLong);
    } else {
      fields_[field_].push_back(static_cast<char>(b));
    }
  }
  return taken;
}

void RloginHandshake::Tick(std::uint64_t now_ms) {
  if (state_ == HandshakeState::kReading && now_ms >= deadline_ms_) Refuse(HandshakeRefusal::kTimedOut);
}

void RloginHandshake::Closed() {
  if (state_ == HandshakeState::kReading) Refuse(HandshakeRefusal::kClosed);
}

bool SameKey(std::string_view a, std::string_view b) {
  const std::size_t length = a.size() > b.size() ? a.size() : b.size();
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
    const unsigned y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
    difference |= x ^ y;
  }
  // Read through a volatile, so that the compiler cannot end the loop at the first difference.
  volatile unsigned seen = difference;
  return seen == 0;
}

std::int32_t TerminalSpeed(std::string_view terminal) {
  const std::size_t slash = terminal.rfind('/');
  if (slash == std::string_view::npos) return 0;
  std::int32_t speed = 0;
  for (char c : terminal.substr(slash + 1)) {
    if (c < '0' || c > '9') break;
    if (speed > 10000000) return 0;  // no line runs so fast: not a speed
    speed = speed * 10 + (c - '0');
  }
  return speed;
}

Link IdentifyLink(const RloginHandshake& handshake, const std::vector<Board>& boards) {
  const std::string* fields[2] = {&handshake.client_user(), &handshake.server_user()};
  // Every key against both fields, to the end, so that the time does not tell which matched.
  int board_of[2] = {-1, -1};
  for (int f = 0; f < 2; ++f) {
    for (std::size_t b = 0; b < boards.size(); ++b) {
      if (SameKey(*fields[f], boards[b].key) && board_of[f] < 0) board_of[f] = static_cast<int>(b);
    }
  }
  Link link;
  link.speed = TerminalSpeed(handshake.terminal());
  // Both fields a key: which is the name cannot be told, and a name that is a key is no caller's.
  if ((board_of[0] < 0) == (board_of[1] < 0)) {
    link.refusal = LinkRefusal::kWrongKey;
    return link;
  }
  const int key_field = board_of[0] >= 0 ? 0 : 1;
  link.board = board_of[key_field];
  link.caller = *fields[1 - key_field];
  if (CleanName(link.caller).empty()) link.refusal = LinkRefusal::kNoName;
  return link;
}

}  // namespace server
