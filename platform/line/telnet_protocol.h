// The telnet protocol over a caller's byte stream, for a door that speaks to a telnet client.
// Received bytes go through Receive, which takes every command out of them and leaves the
// caller's keys; the answers the protocol owes the client collect in a reply queue, which the
// wire sends (TakeReplies) before its next data. Sent data is escaped byte by byte (Escape).
//
// Options: the door offers ECHO (it echoes what it wants shown) and SUPPRESS-GO-AHEAD, asks the
// client for SUPPRESS-GO-AHEAD, and accepts TRANSMIT-BINARY either way when asked. Every other
// option a client asks for, in either direction (WILL or DO), is refused with DONT or WONT,
// once: a repeated request for an option already refused gets no answer, so a client that
// answers back can never start a loop. A request that confirms the state an option is already
// in is not answered either. Subnegotiations (window size, terminal type, ...) are dropped
// whole, however long; an IAC IAC inside one is part of it, an IAC before anything but SE ends
// it and is read as a command. Other two-byte commands (NOP, AYT, GA, ...) are dropped.
// IAC IAC in data is one 255; the NUL or LF a client sends after CR is dropped, so that Enter
// arrives as CR alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

namespace platform {

class TelnetProtocol : public LineLayer {
 public:
  static constexpr std::uint8_t kIac = 255;

  // Back to a new connection and queues the greeting: WILL ECHO, WILL SUPPRESS-GO-AHEAD,
  // DO SUPPRESS-GO-AHEAD.
  void Start();
  // Back to a new connection that another program (the BBS) has already put in character mode
  // with the client: the door echoes, go-ahead is suppressed both ways, and nothing is queued.
  void TakeOver();

  // Takes the telnet commands out of `count` received bytes, in place; returns how many data
  // bytes are left at the front of `bytes`. A command split across calls is still recognised.
  std::size_t Receive(std::uint8_t* bytes, std::size_t count) override;

  // The replies queued so far; `TakeReplies(n)` removes the first n of them once sent.
  const std::uint8_t* Replies() const override { return replies_; }
  std::size_t ReplyCount() const override { return reply_count_; }
  void TakeReplies(std::size_t count) override;

  // The bytes that stand for one data byte on the line (IAC doubled); returns 1 or 2.
  static int Escape(std::uint8_t byte, std::uint8_t* out);
  int Encode(std::uint8_t byte, std::uint8_t* out) override { return Escape(byte, out); }
  bool Encodes() const override { return true; }

 private:
  enum class State : std::uint8_t { kData, kAfterCr, kCommand, kOption, kSub, kSubIac };
  // Where an option stands on one side (the door's side: WILL/WONT; the client's: DO/DONT).
  enum class Side : std::uint8_t { kNo, kAsked, kYes, kRefused };

  void Negotiate(std::uint8_t verb, std::uint8_t option);
  void Queue(std::uint8_t verb, std::uint8_t option);
  void Command(std::uint8_t byte);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  Side ours_[256] = {};    // options the door performs
  Side theirs_[256] = {};  // options the client performs
  // Every refusal of a connection fits (256 options, two sides), with room for the answers to
  // switches of the supported options; a client that floods those without reading loses the
  // replies beyond it.
  std::uint8_t replies_[4 * 256 * 3] = {};
  std::size_t reply_count_ = 0;
};

}  // namespace platform
