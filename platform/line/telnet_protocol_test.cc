/*
 * Plays the client's side of a connection as byte strings and checks two results: the data left
 * once the commands are taken out, and the replies queued in answer. The fixture sends and drains
 * the greeting first, so a later Replies() shows only answers to what the test sent, while the
 * greeted options stay in the asked state. Table rows run whole and byte by byte; the tests after
 * them cover takeover, flooding, partly taken replies and escaping.
 */
#include "platform/line/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::TelnetProtocol;

// Telnet bytes as characters, to write the cases as strings.
constexpr char kIac = '\xff';
constexpr char kWill = '\xfb';
constexpr char kWont = '\xfc';
constexpr char kDo = '\xfd';
constexpr char kDont = '\xfe';
constexpr char kSb = '\xfa';
constexpr char kSe = '\xf0';
constexpr char kEcho = '\x01';
constexpr char kSga = '\x03';
constexpr char kBinary = '\x00';
constexpr char kTtype = '\x18';
constexpr char kNaws = '\x1f';
constexpr char kLinemode = '\x22';

// The braces build the string from three characters, so option 0 (binary) stays in it as a NUL
// instead of ending it.
std::string Cmd(char verb, char option) { return {kIac, verb, option}; }

class TelnetProtocolTest : public ::testing::Test {
 protected:
  // The table test also calls this before each run: Start() assigns a fresh object, which clears
  // refusals and half-read commands left by the previous row.
  void SetUp() override {
    telnet_.Start();
    greeting_ = Replies();
  }
  // Feeds `bytes` in pieces of `piece` bytes; returns the data left.
  std::string Receive(const std::string& bytes, std::size_t piece = 1000) {
    std::string data;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      // Receive compacts its buffer in place, so each piece is a copy; only its first `kept` bytes
      // are data, and the last piece may be shorter.
      std::string chunk = bytes.substr(at, piece);
      std::size_t kept = telnet_.Receive(reinterpret_cast<std::uint8_t*>(chunk.data()), chunk.size());
      data += chunk.substr(0, kept);
    }
    return data;
  }
  std::string Replies() {
    // Built with an explicit length because a reply may hold a NUL, and copied before the queue is
    // emptied.
    std::string replies(reinterpret_cast<const char*>(telnet_.Replies()), telnet_.ReplyCount());
    telnet_.TakeReplies(telnet_.ReplyCount());
    return replies;
  }

  TelnetProtocol telnet_;
  std::string greeting_;
};

TEST_F(TelnetProtocolTest, GreetingOffersEchoAndCharacterMode) {
  EXPECT_EQ(greeting_, Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kDo, kSga));
}

struct NegotiationCase {
  const char* name;
  std::string received;
  std::string data;     // what reaches the game
  std::string replies;  // what the door answers
};

// Each row starts just after the greeting: ECHO and SUPPRESS-GO-AHEAD are asked on the door's
// side, only SUPPRESS-GO-AHEAD on the client's. So DO ECHO is a silent confirmation, while WILL
// ECHO finds the client's side at kNo and is refused. The Enter row states its length, 8, to keep
// the NUL after CR.
const NegotiationCase kNegotiations[] = {
    {"the client's answers to the greeting need no reply",
     Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) + "hi", "hi", ""},
    {"options the door does not perform are refused with WONT",
     Cmd(kDo, kLinemode) + Cmd(kDo, kNaws) + "x", "x", Cmd(kWont, kLinemode) + Cmd(kWont, kNaws)},
    {"options the client offers are refused with DONT",
     Cmd(kWill, kTtype) + Cmd(kWill, kNaws) + Cmd(kWill, kEcho), "",
     Cmd(kDont, kTtype) + Cmd(kDont, kNaws) + Cmd(kDont, kEcho)},
    {"a repeated request is refused once only",
     Cmd(kWill, kNaws) + Cmd(kWill, kNaws) + Cmd(kDo, kNaws) + Cmd(kDo, kNaws) + Cmd(kWill, kNaws),
     "", Cmd(kDont, kNaws) + Cmd(kWont, kNaws)},
    {"a client answering the refusal back starts no loop",
     Cmd(kWill, kTtype) + Cmd(kWont, kTtype) + Cmd(kWill, kTtype) + Cmd(kWont, kTtype), "",
     Cmd(kDont, kTtype)},
    {"binary mode is accepted either way when asked",
     Cmd(kDo, kBinary) + Cmd(kWill, kBinary) + Cmd(kDo, kBinary), "",
     Cmd(kWill, kBinary) + Cmd(kDo, kBinary)},
    {"switching off an option in use is acknowledged once",
     Cmd(kDo, kEcho) + Cmd(kDont, kEcho) + Cmd(kDont, kEcho), "", Cmd(kWont, kEcho)},
    {"a declined request of the door's is not answered", Cmd(kDont, kEcho) + Cmd(kWont, kSga), "", ""},
    {"window size and terminal type subnegotiations vanish",
     "a" + std::string{kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe} + "b" +
         std::string{kIac, kSb, kTtype, 0} + "XTERM" + std::string{kIac, kSe} + "c",
     "abc", ""},
    {"a 255 inside a subnegotiation does not end it",
     std::string{kIac, kSb, kNaws, 0, kIac, kIac, 0, 24, kIac, kSe} + "ok", "ok", ""},
    {"an unterminated subnegotiation ends at the next command",
     std::string{kIac, kSb, kTtype, 0, 'v', 't'} + Cmd(kWill, kNaws) + "k", "k", Cmd(kDont, kNaws)},
    {"two-byte commands are dropped", std::string{'a', kIac, '\xf1', 'b', kIac, '\xf6', 'c'}, "abc", ""},
    {"IAC IAC is one 255", std::string{'a', kIac, kIac, 'b'}, "a\xff" "b", ""},
    {"Enter arrives as CR alone", std::string("a\r\0b\r\nc\r", 8), "a\rb\rc\r", ""},
    {"a CR after CR is a second Enter", "\r\r", "\r\r", ""},
};

TEST_F(TelnetProtocolTest, NegotiationAndData) {
  for (const NegotiationCase& c : kNegotiations) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", byte by byte" : ""));
      SetUp();
      EXPECT_EQ(Receive(c.received, piece), c.data);
      EXPECT_EQ(Replies(), c.replies);
    }
  }
}

// A connection the BBS negotiated before it handed it over: the door greets nothing, the
// client's confirmations of character mode need no answer, and the rest is as for a greeted one.
TEST_F(TelnetProtocolTest, ASessionTakenOverFromTheBbsGoesOnWithoutAGreeting) {
  // Replaces the greeted state with options already at kYes, so the DO ECHO and WILL
  // SUPPRESS-GO-AHEAD below change nothing.
  telnet_.TakeOver();
  EXPECT_EQ(Replies(), "");
  const std::string naws{kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe};
  EXPECT_EQ(Receive(Cmd(kDo, kEcho) + Cmd(kWill, kSga) + "a" + naws + "b" + Cmd(kWill, kNaws)), "ab");
  EXPECT_EQ(Replies(), Cmd(kDont, kNaws));
  EXPECT_EQ(Receive(Cmd(kDont, kEcho)), "");
  EXPECT_EQ(Replies(), Cmd(kWont, kEcho));  // the client may still switch echo off
}

// Three rounds send 1536 requests, but only the first round draws answers: its 512 requests less
// the three the greeting had asked for give 509 replies, 1527 bytes, which fit the 3072-byte queue
// without drops.
TEST_F(TelnetProtocolTest, EveryOptionIsAnsweredAtMostOnceEvenWhenFlooded) {
  std::string flood;
  for (int round = 0; round < 3; ++round) {
    for (int option = 0; option < 256; ++option) {
      for (char verb : {kWill, kDo}) flood += Cmd(verb, static_cast<char>(option));
    }
  }
  EXPECT_EQ(Receive(flood + "end"), "end");
  std::string replies = Replies();
  ASSERT_EQ(replies.size() % 3, 0u);
  int answers[2][256] = {};
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    ASSERT_EQ(replies[i], kIac);
    char verb = replies[i + 1];
    EXPECT_TRUE(verb == kWill || verb == kWont || verb == kDo || verb == kDont);
    // WILL and WONT speak for the door's side, DO and DONT for the client's, so an option may be
    // answered once on each.
    int side = (verb == kWill || verb == kWont) ? 0 : 1;
    // The cast keeps options above 127 from becoming negative indexes where char is signed.
    ++answers[side][static_cast<std::uint8_t>(replies[i + 2])];
  }
  for (int side = 0; side < 2; ++side) {
    for (int option = 0; option < 256; ++option) {
      // The greeting's own options were answered in the client's requests; the rest once.
      EXPECT_LE(answers[side][option], 1) << "side " << side << " option " << option;
    }
  }
  // The limit above would also hold with no answers at all; these two prove that refusals were
  // sent.
  EXPECT_EQ(answers[0][static_cast<int>(kNaws)], 1);
  EXPECT_EQ(answers[1][static_cast<int>(kTtype)], 1);
}

TEST_F(TelnetProtocolTest, RepliesAreTakenFromTheFront) {
  Receive(Cmd(kWill, kTtype) + Cmd(kWill, kNaws));
  ASSERT_EQ(telnet_.ReplyCount(), 6u);
  // Four bytes cut the second reply after its IAC, so its last two bytes must move to the front
  // unchanged.
  telnet_.TakeReplies(4);
  EXPECT_EQ(Replies(), (std::string{kDont, kNaws}));
}

TEST(TelnetEscape, OnlyA255IsDoubled) {
  std::uint8_t out[2];
  EXPECT_EQ(TelnetProtocol::Escape(0xFF, out), 2);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(TelnetProtocol::Escape(0xFE, out), 1);
  EXPECT_EQ(out[0], 0xFE);
}

}  // namespace
