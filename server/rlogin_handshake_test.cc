/*
 * Drives RloginHandshake with made-up byte streams and a made-up clock, without sockets or
 * waiting. Handshake builds the bytes and Feed hands them over in pieces, telling the time before
 * each piece; the tests then look at the state, the refusal and how many bytes were taken. The
 * later tests pass finished handshakes to IdentifyLink and terminal fields to TerminalSpeed.
 */
#include "server/rlogin_handshake.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using server::HandshakeRefusal;
using server::HandshakeState;
using server::RloginHandshake;

std::string Handshake(const std::string& client, const std::string& server, const std::string& terminal) {
  // The leading NUL needs this constructor: a string made from the literal "\0" would stop at once
  // and be empty.
  return std::string(1, '\0') + client + '\0' + server + '\0' + terminal + '\0';
}

// Feeds `bytes` in pieces of `piece` bytes, the first arriving `step_ms` after the start at
// 1000 ms and each next one `step_ms` later; returns how many bytes the handshake took.
std::size_t Feed(RloginHandshake& handshake, const std::string& bytes, std::size_t piece, std::uint64_t step_ms = 0) {
  std::size_t taken = 0;
  std::uint64_t now = 1000;
  for (std::size_t at = 0; at < bytes.size() && handshake.state() == HandshakeState::kReading; at += piece) {
    now += step_ms;
    handshake.Tick(now);
    const std::string chunk = bytes.substr(at, piece);
    taken += handshake.Feed(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
  }
  return taken;
}

TEST(RloginHandshakeTest, TheFieldsAndNotAByteBeyondTheLastNulInAnyPieces) {
  // This handshake is 1 + 11 + 1 + 12 + 1 + 14 + 1 = 41 bytes. In pieces of 3 the last piece fed
  // holds its final two bytes and the "k" of "keys", and in pieces of 1000 everything comes at
  // once, so Feed itself has to stop at the fourth NUL.
  const std::string handshake = Handshake("Rita Remote", "key-of-retro", "ansi-bbs/38400");
  for (std::size_t piece : {1u, 3u, 1000u}) {
    RloginHandshake parser(1000);
    EXPECT_EQ(Feed(parser, handshake + "keys\xff\xffss", piece), handshake.size()) << piece;
    ASSERT_EQ(parser.state(), HandshakeState::kDone);
    EXPECT_EQ(parser.client_user(), "Rita Remote");
    EXPECT_EQ(parser.server_user(), "key-of-retro");
    EXPECT_EQ(parser.terminal(), "ansi-bbs/38400");
  }
}

TEST(RloginHandshakeTest, HostileHandshakesAreRefused) {
  const std::string long_user(server::kMaxUserField + 1, 'a');
  const std::string megabyte(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    HandshakeRefusal refusal;
    // For the long client user, the first NUL, 64 bytes that fit and the 65th that is refused make
    // 66. The megabyte server user has "name" and one more NUL before it, hence 1 + 4 + 1 + 65 =
    // 71.
    std::size_t taken_at_most;  // the refusal comes this soon
  };
  const Case cases[] = {
      {"no NUL at the start", "GET / HTTP/1.0\r\n\r\n", HandshakeRefusal::kNotRlogin, 1},
      {"a client user one byte too long", Handshake(long_user, "k", "t"), HandshakeRefusal::kFieldTooLong, 66},
      {"a megabyte server user", std::string(1, '\0') + "name" + '\0' + megabyte, HandshakeRefusal::kFieldTooLong, 71},
      {"a megabyte terminal", Handshake("n", "k", megabyte), HandshakeRefusal::kFieldTooLong, 70},
  };
  for (const Case& c : cases) {
    RloginHandshake parser(1000);
    EXPECT_LE(Feed(parser, c.bytes, 4096), c.taken_at_most) << c.name;
    EXPECT_EQ(parser.state(), HandshakeState::kRefused) << c.name;
    EXPECT_EQ(parser.refusal(), c.refusal) << c.name;
  }
  const std::string longest = Handshake(std::string(server::kMaxUserField, 'a'), std::string(server::kMaxUserField, 'b'),
                                        std::string(server::kMaxTerminalField, 'c'));
  RloginHandshake at_the_limits(1000);
  Feed(at_the_limits, longest, 7);
  EXPECT_EQ(at_the_limits.state(), HandshakeState::kDone) << "fields at their limits are taken";
}

TEST(RloginHandshakeTest, TenSecondsToEndTheHandshakeAndAnEarlyCloseRefused) {
  const std::string handshake = Handshake("n", "k", "t");
  RloginHandshake slow(1000);
  // The pieces arrive at 2500, 4000 and so on; the sixth at 10000 is still taken, the seventh at
  // 11500 is past the deadline of 11000, and Tick refuses before Feed sees the final NUL.
  Feed(slow, handshake, 1, 1500);  // 7 bytes, the last due at 10.5 seconds
  EXPECT_EQ(slow.refusal(), HandshakeRefusal::kTimedOut);

  RloginHandshake in_time(1000);
  Feed(in_time, handshake, 1, 1400);  // the last at 9.8 seconds
  EXPECT_EQ(in_time.state(), HandshakeState::kDone);

  RloginHandshake stalled(1000);
  Feed(stalled, handshake.substr(0, 3), 3);
  // The deadline itself counts as too late: 10999 still reads, 11000 is refused.
  stalled.Tick(10999);
  EXPECT_EQ(stalled.state(), HandshakeState::kReading);
  stalled.Tick(11000);
  EXPECT_EQ(stalled.refusal(), HandshakeRefusal::kTimedOut);

  RloginHandshake closed(1000);
  // Five bytes end with the third NUL, so the terminal field is open and empty when the connection
  // closes.
  Feed(closed, handshake.substr(0, 5), 5);
  closed.Closed();
  EXPECT_EQ(closed.refusal(), HandshakeRefusal::kClosed);
}

std::vector<server::Board> TwoBoards() {
  server::Board retro;
  retro.tag = "RETRO";
  retro.key = "key-of-retro";
  server::Board gold;
  gold.tag = "GOLD";
  // As long as the other key, so a comparison of lengths alone could not tell the two apart.
  gold.key = "key-of-gold!";
  return {retro, gold};
}

TEST(RloginHandshakeTest, TheFieldThatIsAKeyNamesTheBoardInEitherOrder) {
  struct Case {
    const char* name;
    std::string client, server;
    server::LinkRefusal refusal;
    // A wrong key leaves the board at -1 and the caller empty; a missing name is found after the
    // board is known, so both are filled in.
    int board;
    std::string caller;
  };
  const Case cases[] = {
      {"name first", "Rita Remote", "key-of-retro", server::LinkRefusal::kNone, 0, "Rita Remote"},
      {"key first", "key-of-gold!", "Gus Gold", server::LinkRefusal::kNone, 1, "Gus Gold"},
      {"a wrong key", "Rita Remote", "key-of-nobody", server::LinkRefusal::kWrongKey, -1, ""},
      {"a key one byte off", "Rita Remote", "key-of-retrp", server::LinkRefusal::kWrongKey, -1, ""},
      {"a key one byte short", "Rita Remote", "key-of-retr", server::LinkRefusal::kWrongKey, -1, ""},
      {"a key one byte long", "Rita Remote", "key-of-retro!", server::LinkRefusal::kWrongKey, -1, ""},
      {"a key in other capitals", "Rita Remote", "KEY-OF-RETRO", server::LinkRefusal::kWrongKey, -1, ""},
      {"both fields keys", "key-of-gold!", "key-of-retro", server::LinkRefusal::kWrongKey, -1, ""},
      {"no name", "", "key-of-retro", server::LinkRefusal::kNoName, 0, ""},
      {"a name of blanks", " \t  ", "key-of-retro", server::LinkRefusal::kNoName, 0, " \t  "},
      {"a name of control characters", "\x1b\r\n\x7f", "key-of-retro", server::LinkRefusal::kNoName, 0, "\x1b\r\n\x7f"},
  };
  const std::vector<server::Board> boards = TwoBoards();
  for (const Case& c : cases) {
    RloginHandshake parser(0);
    Feed(parser, Handshake(c.client, c.server, "ansi-bbs/19200"), 100);
    const server::Link link = server::IdentifyLink(parser, boards);
    EXPECT_EQ(link.refusal, c.refusal) << c.name;
    EXPECT_EQ(link.board, c.board) << c.name;
    EXPECT_EQ(link.caller, c.caller) << c.name;
  }
}

TEST(RloginHandshakeTest, TheTerminalFieldGivesTheSpeedAndADoorCodeIsPassedOver) {
  struct Case {
    const char* terminal;
    std::int32_t speed;
  };
  // "99999999999" is given up at its ninth digit, when the speed so far, 99999999, is above
  // 10000000; stopping there keeps the 32-bit speed from overflowing.
  const Case cases[] = {
      {"ansi-bbs/38400", 38400}, {"xterm/115200", 115200}, {"xtrn=quizlord", 0},
      {"xtrn=quizlord/9600", 9600}, {"vt100", 0}, {"ansi/", 0}, {"ansi/99999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(server::TerminalSpeed(c.terminal), c.speed) << c.terminal;
}

}  // namespace
