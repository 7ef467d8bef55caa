#include "platform/line/telnet_protocol.h"

namespace platform {

namespace {

constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;

constexpr std::uint8_t kOptionBinary = 0;
constexpr std::uint8_t kOptionEcho = 1;
constexpr std::uint8_t kOptionSuppressGoAhead = 3;

// The options the door agrees to: on its own side (it will perform them) and on the client's.
struct Supported {
  std::uint8_t option;
  bool ours;
  bool theirs;
};
constexpr Supported kSupported[] = {
    {kOptionBinary, true, true},
    {kOptionEcho, true, false},
    {kOptionSuppressGoAhead, true, true},
};

bool Agrees(std::uint8_t option, bool ours) {
  for (const Supported& entry : kSupported) {
    if (entry.option == option) return ours ? entry.ours : entry.theirs;
  }
  return false;
}

}  // namespace

void TelnetProtocol::Start() {
  *this = TelnetProtocol();
  ours_[kOptionEcho] = Side::kAsked;
  ours_[kOptionSuppressGoAhead] = Side::kAsked;
  theirs_[kOptionSuppressGoAhead] = Side::kAsked;
  Queue(kWill, kOptionEcho);
  Queue(kWill, kOptionSuppressGoAhead);
  Queue(kDo, kOptionSuppressGoAhead);
}

void TelnetProtocol::TakeOver() {
  *this = TelnetProtocol();
  ours_[kOptionEcho] = Side::kYes;
  ours_[kOptionSuppressGoAhead] = Side::kYes;
  theirs_[kOptionSuppressGoAhead] = Side::kYes;
}

std::size_t TelnetProtocol::Receive(std::uint8_t* bytes, std::size_t count) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b = bytes[i];
    switch (state_) {
      case State::kAfterCr:
        state_ = State::kData;
        if (b == 0 || b == '\n') break;
        [[fallthrough]];
      case State::kData:
        if (b == kIac) {
          state_ = State::kCommand;
        } else {
          bytes[kept++] = b;
          if (b == '\r') state_ = State::kAfterCr;
        }
        break;
      case State::kCommand:
        if (b == kIac) {
          bytes[kept++] = b;
          state_ = State::kData;
        } else {
          Command(b);
        }
        break;
      case State::kOption:
        state_ = State::kData;
        Negotiate(verb_, b);
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (b == kIac) {
          state_ = State::kSub;  // a doubled 255 inside the subnegotiation
        } else if (b == kSe) {
          state_ = State::kData;
        } else {
          Command(b);  // a subnegotiation left unterminated: the command after it still counts
        }
        break;
    }
  }
  return kept;
}

void TelnetProtocol::Command(std::uint8_t byte) {
  if (byte >= kWill && byte <= kDont) {
    verb_ = byte;
    state_ = State::kOption;
  } else if (byte == kSb) {
    state_ = State::kSub;
  } else {
    state_ = State::kData;  // a two-byte command (NOP, AYT, GA, ...)
  }
}

// One option request or answer from the client. `ours`: the request is about the door's side
// (DO / DONT); otherwise about the client's (WILL / WONT).
void TelnetProtocol::Negotiate(std::uint8_t verb, std::uint8_t option) {
  bool ours = verb == kDo || verb == kDont;
  bool enable = verb == kWill || verb == kDo;
  Side& side = ours ? ours_[option] : theirs_[option];
  std::uint8_t yes = ours ? kWill : kDo;
  std::uint8_t no = ours ? kWont : kDont;
  if (enable) {
    switch (side) {
      case Side::kAsked:
        side = Side::kYes;  // the answer to the door's own request
        break;
      case Side::kNo:
        if (Agrees(option, ours)) {
          side = Side::kYes;
          Queue(yes, option);
        } else {
          side = Side::kRefused;
          Queue(no, option);
        }
        break;
      case Side::kYes:
      case Side::kRefused:
        break;  // already so, or already refused once
    }
  } else {
    switch (side) {
      case Side::kYes:
        side = Side::kNo;
        Queue(no, option);  // a switch-off is acknowledged
        break;
      case Side::kAsked:
        side = Side::kNo;  // the client declined the door's request
        break;
      case Side::kNo:
      case Side::kRefused:
        break;
    }
  }
}

void TelnetProtocol::Queue(std::uint8_t verb, std::uint8_t option) {
  if (reply_count_ + 3 > sizeof replies_) return;  // a client that never reads: replies dropped
  replies_[reply_count_++] = kIac;
  replies_[reply_count_++] = verb;
  replies_[reply_count_++] = option;
}

void TelnetProtocol::TakeReplies(std::size_t count) {
  if (count >= reply_count_) {
    reply_count_ = 0;
    return;
  }
  for (std::size_t i = count; i < reply_count_; ++i) replies_[i - count] = replies_[i];
  reply_count_ -= count;
}

int TelnetProtocol::Escape(std::uint8_t byte, std::uint8_t* out) {
  out[0] = byte;
  if (byte != kIac) return 1;
  out[1] = kIac;
  return 2;
}

}  // namespace platform
