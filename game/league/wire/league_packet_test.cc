/*
 * Checks the packet code against bytes laid out by hand, so that a mistake shared by writer and
 * reader cannot cancel out. kBoardBody and kSnapshotBody are the two good bodies; tests change a
 * copy, Sealed adds a fitting MAC and CRC, and Decoded or DecodedSnapshot turns the outcome into
 * one string to compare. BoardHeader and FillView hold the same values as the bodies, and the
 * offset constants point into them, so a change to one side needs the other. Round trips, size
 * limits and damage come first for each kind, then wrong fields under a good CRC, and last the
 * seal and the names.
 */
#include "game/league/wire/league_packet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/league/wire/crc32.h"

namespace {

// Views the string's own bytes, so the string must outlive whatever is decoded from it; a
// BoardPacket still points into them.
std::span<const std::uint8_t> Span(const std::string& bytes) {
  return std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string Text(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Lowest byte first by shifting, whatever the machine's byte order: 1001 is 0x3E9 and gives E9 03
// 00 00.
std::string Le32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// A 32-byte key of one repeated character, so two fills give two different secrets.
platform::MacKey KeyOf(char fill) {
  platform::MacKey key;
  std::memset(key.bytes, fill, 32);
  key.size = 32;
  return key;
}
// The secret that packets are sealed under unless a test names another.
const platform::MacKey kKey = KeyOf('k');

// The body with its seal after it: a MAC of `mac_bytes` (the real one under `key` when 32), and
// the CRC.
std::string Sealed(const std::string& body, const platform::MacKey& key = kKey, std::size_t mac_bytes = 32) {
  // The MAC is taken over the body alone, the CRC over body, length byte and MAC, in the order
  // WriteSeal uses. A smaller `mac_bytes` cuts the MAC short but keeps the CRC right, which lets a
  // test reach the MAC length checks. It must not pass kMacBytes, the size of this array.
  std::uint8_t mac[platform::kMacBytes];
  platform::ComputeMac(key, Span(body), mac);
  const std::string sealed = body + static_cast<char>(mac_bytes) + std::string(reinterpret_cast<const char*>(mac), mac_bytes);
  return sealed + Le32(Crc32(sealed));
}

// The layout spelled out by hand, byte by byte, independent of the writer.
const std::string kBoardBody = std::string("QLBP") + "\x02" +
                               "\x03" "QZL" + "\x08" "21:1/101" + "\x02" "B1" +
                               std::string("\xEF\xCD\xAB\x89\x67\x45\x23\x01", 8) +      // incarnation
                               std::string("\x44\x33\x22\x11\x00\x00\x00\x00", 8) +      // joined
                               std::string("\x07\x00\x00\x00", 4) +                      // sequence
                               std::string("\x02\x00\x00\x00", 4) +                      // season
                               std::string("\xF0\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) +      // created: -16
                               std::string("\x00\x20\x00\x00\x00\x00\x00\x00", 8) +      // season start
                               std::string("\x02\x00\x00\x00", 4) +                      // count
                               "\x03" "ANN" + std::string("\xE8\x03\x00\x00" "\x02\x00", 6) +
                               "\x03" "BOB" + std::string("\x00\x00\x00\x00" "\x00\x00", 6);
// 5 bytes of magic and version, 4 of tag, 9 of sender and 3 of board id make 21; the six numbers
// after them take 40, so the count sits at 61. Any change to the body's texts moves this.
constexpr std::size_t kBoardCountAt = 61;
// Four bytes after the count. The name "ANN" takes 66 to 68, and the turns follow the points at
// 73.
constexpr std::size_t kFirstPlayerAt = 65;  // its length byte; points at 69

// The values of kBoardBody. Count is left at 0, since the writer counts the players itself. The
// negative creation time shows that the sign survives all eight bytes.
BoardPacketHeader BoardHeader() {
  BoardPacketHeader header;
  header.Tag = "QZL";
  header.Sender = "21:1/101";
  header.Board = "B1";
  header.Incarnation = 0x0123456789ABCDEFull;
  header.Joined = 0x11223344;
  header.Sequence = 7;
  header.Season = 2;
  header.Created = -16;
  header.SeasonStart = 0x2000;
  return header;
}

// Copies the players out through BoardPacketPlayers, so the walk is tested along with the decoder.
// The bytes behind `packet` must still be alive.
std::vector<BoardPacketPlayer> PlayersOf(const BoardPacket& packet) {
  std::vector<BoardPacketPlayer> players;
  BoardPacketPlayers walk(packet);
  BoardPacketPlayer player;
  while (walk.Next(player)) players.push_back(player);
  return players;
}

// "ok" or the reason, so that a test can compare the exact refusal and not merely that there was
// one.
std::string Decoded(const std::string& bytes) {
  BoardPacket packet;
  DecodeReason reason;
  if (DecodeBoardPacket(Span(bytes), packet, reason)) return "ok";
  return std::string(reason.view());
}

// The bytes are compared with the hand-made packet before they are decoded, so the reader is tried
// on a layout already known to be right.
TEST(BoardPacketTest, IsWrittenFieldByFieldAndReadBack) {
  std::uint8_t buffer[512];
  BoardPacketWriter writer(buffer, BoardHeader(), kKey);
  EXPECT_TRUE(writer.Add({"ANN", 1000, 2}));
  EXPECT_TRUE(writer.Add({"BOB", 0, 0}));
  const std::string bytes = Text(writer.Finish());
  ASSERT_EQ(bytes, Sealed(kBoardBody));

  BoardPacket packet;
  DecodeReason reason;
  ASSERT_TRUE(DecodeBoardPacket(Span(bytes), packet, reason)) << reason.view();
  const BoardPacketHeader& header = packet.Header;
  EXPECT_EQ(header.Tag, "QZL");
  EXPECT_EQ(header.Sender, "21:1/101");
  EXPECT_EQ(header.Board, "B1");
  EXPECT_EQ(header.Incarnation, 0x0123456789ABCDEFull);
  EXPECT_EQ(header.Joined, 0x11223344);
  EXPECT_EQ(header.Sequence, 7u);
  EXPECT_EQ(header.Season, 2u);
  EXPECT_EQ(header.Created, -16);
  EXPECT_EQ(header.SeasonStart, 0x2000);
  EXPECT_EQ(header.Count, 2u);
  const std::vector<BoardPacketPlayer> players = PlayersOf(packet);
  // Stops the test here on a wrong count, as the lines below index the vector.
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].Name, "ANN");
  EXPECT_EQ(players[0].Points, 1000);
  EXPECT_EQ(players[0].Turns, 2);
  EXPECT_EQ(players[1].Name, "BOB");
}

// Adds players until Add says no, once with a small buffer and once with one larger than a packet
// may be, and checks that the result is as full as it can be and still decodes.
TEST(BoardPacketTest, HoldsThePlayersThatFitTheBufferAndTheLimit) {
  auto name = [](int i) {
    char text[26];
    std::snprintf(text, sizeof text, "PLAYER NUMBER %011d", i);  // 25 bytes
    return std::string(text);
  };
  struct Case {
    std::size_t buffer;
    std::size_t most;  // the packet's size never passes it
  };
  // Header and count take 65 bytes, the seal 37 and each player 32. A buffer of 200 thus holds 3
  // players in 198 bytes. The second buffer exceeds the limit by 5000, so there the limit must
  // stop the writer: 8188 players in 262118 bytes.
  for (const Case& c : {Case{200, 200}, Case{kMaxLeaguePacketBytes + 5000, kMaxLeaguePacketBytes}}) {
    SCOPED_TRACE(c.buffer);
    std::vector<std::uint8_t> buffer(c.buffer);
    BoardPacketWriter writer(buffer, BoardHeader(), kKey);
    int added = 0;
    while (writer.Add({FixedString<25>(name(added)), added, static_cast<std::int16_t>(added % 100)})) ++added;
    const std::span<const std::uint8_t> bytes = writer.Finish();
    EXPECT_LE(bytes.size(), c.most);
    // 32 is what one more player takes: 1 for the length, 25 for the name, 4 for points and 2 for
    // turns. This catches a writer that gives up too early.
    EXPECT_GT(bytes.size() + 32, c.most) << "another player would not have fitted";
    BoardPacket packet;
    DecodeReason reason;
    ASSERT_TRUE(DecodeBoardPacket(bytes, packet, reason)) << reason.view();
    ASSERT_EQ(packet.Header.Count, static_cast<std::uint32_t>(added));
    const std::vector<BoardPacketPlayer> players = PlayersOf(packet);
    ASSERT_EQ(players.size(), static_cast<std::size_t>(added));
    // The last player is the one nearest the seal, so it would show an overlap between the two.
    EXPECT_EQ(players.back().Name, name(added - 1));
    EXPECT_EQ(players.back().Points, added - 1);
  }
  // 40 bytes are fewer than the 65 of header and count, so the writer has failed before the first
  // Add, and Finish must hand out nothing rather than a piece of a header.
  std::uint8_t tiny[40];
  BoardPacketWriter writer(tiny, BoardHeader(), kKey);
  EXPECT_FALSE(writer.Add({"ANN", 1, 1}));
  EXPECT_TRUE(writer.Finish().empty()) << "not even the header fits";
}

// Tries every shorter length and every byte position of a good packet, 122 bytes long.
TEST(BoardPacketTest, ACutOrAFlippedByteIsRefused) {
  const std::string good = Sealed(kBoardBody);
  for (std::size_t length = 0; length < good.size(); ++length) {
    // 4 bytes of magic, 1 of version and 4 of CRC make 9. From there on the last four bytes are
    // taken for the CRC, and they do not match what precedes them.
    const char* expected = length < 9 ? "cut short" : "bad CRC";
    EXPECT_EQ(Decoded(good.substr(0, length)), expected) << length;
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    // The lowest bit, the highest bit and all bits of the byte.
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ mask);
      // The magic is compared before the CRC, so damage there has its own reason. A damaged
      // version byte, at 4, is still "bad CRC", since the version is read only after the sum has
      // matched.
      EXPECT_EQ(Decoded(bad), at < 4 ? "not a league packet" : "bad CRC") << at;
    }
  }
  // One byte over the limit. Although the text is no packet at all, its size is what gets
  // reported, because that is checked first.
  EXPECT_EQ(Decoded(std::string(kMaxLeaguePacketBytes + 1, 'Q')), "too large: 262145 bytes");
}

// Packets with a right CRC over a wrong body: what the CRC cannot catch, the fields do.
TEST(BoardPacketTest, AWrongBodyUnderAGoodCrcIsRefused) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* reason;
  };
  // With a count of 1, the second player's length byte is read as the MAC's, hence "a MAC of 3
  // bytes". With 9, the 53 bytes left after the count, MAC included, allow only 6 players of 8
  // bytes. The turns case sets the high byte, turning 2 into 0xFF02, which is negative as an i16.
  const Case cases[] = {
      {"count short", [](std::string& b) { b[kBoardCountAt] = 1; }, "a MAC of 3 bytes"},
      {"count over", [](std::string& b) { b[kBoardCountAt] = 9; }, "player count 9 beyond the packet"},
      {"count huge", [](std::string& b) { b.replace(kBoardCountAt, 4, Le32(0xFFFFFFFFu)); },
       "player count 4294967295 beyond the packet"},
      {"version", [](std::string& b) { b[4] = 1; }, "version 1 not known"},
      {"a snapshot", [](std::string& b) { b.replace(0, 4, "QLHS"); }, "not a league packet"},
      {"name control", [](std::string& b) { b[kFirstPlayerAt + 2] = '\x07'; }, "a name not printable"},
      {"name 0xFF", [](std::string& b) { b[kFirstPlayerAt + 2] = '\xFF'; }, "a name not printable"},
      {"name empty", [](std::string& b) { b.replace(kFirstPlayerAt, 4, "\x00", 1); b.insert(kFirstPlayerAt + 7, "ANN"); },
       "a name not printable"},
      {"name long", [](std::string& b) { b.replace(kFirstPlayerAt, 4, std::string(1, 26) + std::string(26, 'A')); },
       "a name longer than 25 bytes"},
      {"points negative", [](std::string& b) { b.replace(kFirstPlayerAt + 4, 4, Le32(0x80000000u)); },
       "negative points or turns"},
      {"turns negative", [](std::string& b) { b[kFirstPlayerAt + 9] = '\xFF'; }, "negative points or turns"},
      {"tag", [](std::string& b) { b[7] = '-'; }, "a tag not of letters and digits"},
      {"sender", [](std::string& b) { b[14] = 'x'; }, "a sender that is no address"},
      {"board id", [](std::string& b) { b[20] = ' '; }, "a board id not of letters and digits"},
      {"tag long", [](std::string& b) { b.replace(5, 4, "\x09" "QZLQZLQZL"); }, "the tag longer than 8 bytes"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so changes do not add up.
    std::string body = kBoardBody;
    c.change(body);
    // Sealed again after the change, so the size and CRC checks let the body through and the field
    // checks have to refuse it.
    EXPECT_EQ(Decoded(Sealed(body)), c.reason) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Snapshots

const std::string kSnapshotBody = std::string("QLHS") + "\x02" +
                                  "\x03" "QZL" + "\x0A" "The League" + "\x08" "21:1/100" +
                                  std::string("\x0F\x0E\x0D\x0C\x0B\x0A\x09\x08", 8) +   // hub incarnation
                                  std::string("\x00\x30\x00\x00\x00\x00\x00\x00", 8) +   // hub begun
                                  Le32(41) + Le32(3) +                                   // hub sequence, season
                                  std::string("\x00\x10\x00\x00\x00\x00\x00\x00", 8) +   // season start
                                  "\x01" + Le32(50000) +                                 // rule target
                                  Le32(2) + "\x03" "ANN" + "\x02" "B1" + Le32(51234) +   // last winner
                                  std::string("\x01\x00", 2) +                           // members
                                  "\x08" "21:1/101" + "\x02" "B1" + "\x09" "Board One" + Le32(17) +
                                  std::string("\x20\x00\x00\x00\x00\x00\x00\x00", 8) +
                                  Le32(1) +                                              // standings
                                  "\x03" "BOB" + std::string("\x00\x00", 2) + Le32(900) + std::string("\x03\x00", 2);
// The season start ends at 60, so the rule is the byte after it. The target follows at 62 and the
// last winner at 66, with the name's first byte at 71.
constexpr std::size_t kRuleAt = 61;
// After the last winner's 15 bytes, 66 to 80: season, "ANN" and "B1" with their lengths, and
// points.
constexpr std::size_t kMemberCountAt = 81;
// The one member takes 34 bytes from 83 on: 9 for the address, 3 for the board id, 10 for its name
// and 12 for the two numbers.
constexpr std::size_t kStandingCountAt = 117;
// The standing starts at 121 with its name's length byte, and "BOB" fills 122 to 124.
constexpr std::size_t kStandingMemberAt = 125;

// The values of kSnapshotBody, with one member and one standing that points to it by index 0.
void FillView(LeagueView& view) {
  view.Tag = "QZL";
  view.Name = "The League";
  view.HubAddress = "21:1/100";
  view.HubIncarnation = 0x08090A0B0C0D0E0Full;
  view.HubBegun = 0x3000;
  view.HubSequence = 41;
  view.Season = 3;
  view.SeasonStart = 0x1000;
  view.Rule = SeasonRule::kTarget;
  view.Target = 50000;
  view.LastWinner = {2, "ANN", "B1", 51234};
  view.MemberCount = 1;
  view.Members[0] = {"21:1/101", "B1", "Board One", 17, 0x20};
  view.StandingCount = 1;
  view.Standings[0] = {"BOB", 0, 900, 3};
}

// The snapshot's counterpart of Decoded, with a fresh view each time so that nothing is left over
// from an earlier decode.
std::string DecodedSnapshot(const std::string& bytes) {
  auto view = std::make_unique<LeagueView>();
  DecodeReason reason;
  if (DecodeLeagueSnapshot(Span(bytes), *view, reason)) return "ok";
  return std::string(reason.view());
}

// As for the board packet, the encoder's bytes must equal the hand-made ones before the decoder
// gets them.
TEST(SnapshotTest, IsWrittenFieldByFieldAndReadBack) {
  auto view = std::make_unique<LeagueView>();
  FillView(*view);
  std::uint8_t buffer[512];
  std::size_t size = 0;
  ASSERT_TRUE(EncodeLeagueSnapshot(*view, kKey, buffer, size));
  const std::string bytes(reinterpret_cast<const char*>(buffer), size);
  ASSERT_EQ(bytes, Sealed(kSnapshotBody));

  auto back = std::make_unique<LeagueView>();
  DecodeReason reason;
  ASSERT_TRUE(DecodeLeagueSnapshot(Span(bytes), *back, reason)) << reason.view();
  EXPECT_EQ(back->Tag, "QZL");
  EXPECT_EQ(back->Name, "The League");
  EXPECT_EQ(back->HubAddress, "21:1/100");
  EXPECT_EQ(back->HubIncarnation, 0x08090A0B0C0D0E0Full);
  EXPECT_EQ(back->HubBegun, 0x3000);
  EXPECT_EQ(back->HubSequence, 41u);
  EXPECT_EQ(back->Season, 3u);
  EXPECT_EQ(back->SeasonStart, 0x1000);
  EXPECT_EQ(back->Rule, SeasonRule::kTarget);
  EXPECT_EQ(back->Target, 50000);
  EXPECT_EQ(back->LastWinner.Season, 2u);
  EXPECT_EQ(back->LastWinner.Name, "ANN");
  EXPECT_EQ(back->LastWinner.Board, "B1");
  EXPECT_EQ(back->LastWinner.Points, 51234);
  ASSERT_EQ(back->MemberCount, 1);
  EXPECT_EQ(back->Members[0].Address, "21:1/101");
  EXPECT_EQ(back->Members[0].Board, "B1");
  EXPECT_EQ(back->Members[0].BoardName, "Board One");
  EXPECT_EQ(back->Members[0].LastSequence, 17u);
  EXPECT_EQ(back->Members[0].LastArrival, 0x20);
  ASSERT_EQ(back->StandingCount, 1);
  EXPECT_EQ(back->Standings[0].Name, "BOB");
  EXPECT_EQ(back->Standings[0].Member, 0);
  EXPECT_EQ(back->Standings[0].Points, 900);
  EXPECT_EQ(back->Standings[0].Turns, 3);
  // The same view again with one byte less than it needs. The span is built from `size` before the
  // call sets it to 0.
  EXPECT_FALSE(EncodeLeagueSnapshot(*view, kKey, std::span(buffer, size - 1), size)) << "one byte short";
}

// Fills both arrays to their limits with long texts. A member takes at most 95 bytes here and a
// standing 34, so 1000 of each come to about 129,000 bytes, within the packet limit.
TEST(SnapshotTest, TheLargestSnapshotFitsAndComesBack) {
  auto view = std::make_unique<LeagueView>();
  FillView(*view);
  view->Name = std::string_view(std::string(40, 'L'));
  view->MemberCount = kMaxLeagueMembers;
  for (int i = 0; i < kMaxLeagueMembers; ++i) {
    view->Members[i] = {"32767:32767/32767.32767@abcdefgh", FixedString<8>("BOARD" + std::to_string(i)),
                        FixedString<40>(std::string(40, 'n')),
                        static_cast<std::uint32_t>(i), i};
  }
  view->StandingCount = kMaxLeagueStandings;
  for (int i = 0; i < kMaxLeagueStandings; ++i) {
    // The first byte runs through 0x80 to 0xFE and never reaches 0xFF, which a name may not hold.
    // The points fall from 1000 to 1, so the last standing is recognised by its 1.
    view->Standings[i] = {FixedString<25>(std::string(25, static_cast<char>(0x80 + i % 0x7F))), static_cast<std::uint16_t>(i % kMaxLeagueMembers),
                          kMaxLeagueStandings - i, static_cast<std::int16_t>(i)};
  }
  std::vector<std::uint8_t> buffer(kMaxLeaguePacketBytes);
  std::size_t size = 0;
  ASSERT_TRUE(EncodeLeagueSnapshot(*view, kKey, buffer, size));
  auto back = std::make_unique<LeagueView>();
  DecodeReason reason;
  ASSERT_TRUE(DecodeLeagueSnapshot(std::span(buffer.data(), size), *back, reason)) << reason.view();
  ASSERT_EQ(back->MemberCount, kMaxLeagueMembers);
  ASSERT_EQ(back->StandingCount, kMaxLeagueStandings);
  // The last member and the last standing are looked at, as a slip in any record before them would
  // shift these.
  EXPECT_EQ(back->Members[kMaxLeagueMembers - 1].Board, "BOARD999");
  EXPECT_EQ(back->Standings[999].Name, view->Standings[999].Name);
  EXPECT_EQ(back->Standings[999].Member, 999 % kMaxLeagueMembers);
  EXPECT_EQ(back->Standings[999].Points, 1);

  // The encoder must refuse the count before it reads a standing, since the view was filled only
  // up to the limit.
  view->StandingCount = kMaxLeagueStandings + 1;
  EXPECT_FALSE(EncodeLeagueSnapshot(*view, kKey, buffer, size)) << "more than a snapshot may hold";
}

TEST(SnapshotTest, ACutOrAWrongBodyIsRefused) {
  const std::string good = Sealed(kSnapshotBody);
  for (std::size_t length = 0; length < good.size(); ++length) {
    // The same 9 bytes as for a board packet, since OpenPacket treats both kinds alike.
    EXPECT_EQ(DecodedSnapshot(good.substr(0, length)), length < 9 ? "cut short" : "bad CRC") << length;
  }
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    const char* reason;
  };
  // The limit is checked before the bytes left, so 1001 members report the limit though the packet
  // could not hold them either. For the other check, 83 bytes are left after the member count,
  // enough for 5 members of 15 bytes but not 6, and 45 after the standing count, enough for 4
  // standings of 10 bytes but not 5.
  const Case cases[] = {
      {"a board packet", [](std::string& b) { b.replace(0, 4, "QLBP"); }, "not a league packet"},
      {"rule", [](std::string& b) { b[kRuleAt] = 2; }, "rule 2 not known"},
      {"members over the limit", [](std::string& b) { b.replace(kMemberCountAt, 2, "\xE9\x03", 2); },
       "member count 1001 beyond the limit"},
      {"members over the packet", [](std::string& b) { b[kMemberCountAt] = 6; }, "member count 6 beyond the packet"},
      {"standings over the limit", [](std::string& b) { b.replace(kStandingCountAt, 4, Le32(1001)); },
       "standing count 1001 beyond the limit"},
      {"standings over the packet", [](std::string& b) { b[kStandingCountAt] = 5; },
       "standing count 5 beyond the packet"},
      {"member index", [](std::string& b) { b[kStandingMemberAt] = 1; }, "member index 1 beyond the members"},
      {"standing name", [](std::string& b) { b[kStandingMemberAt - 2] = '\x1B'; }, "a name not printable"},
      {"winner name", [](std::string& b) { b[71] = '\n'; }, "a name not printable"},
      {"hub address", [](std::string& b) { b[22] = '.'; }, "a hub address that is no address"},
  };
  for (const Case& c : cases) {
    std::string body = kSnapshotBody;
    // One field is changed, then the body is sealed anew, so only the field check can refuse it.
    c.change(body);
    EXPECT_EQ(DecodedSnapshot(Sealed(body)), c.reason) << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// The seal

// The CRC tells damage; the MAC under the right secret tells who wrote it, for both kinds.
TEST(SealTest, IsTheMacOfTheBytesBeforeIt) {
  // Both kinds go through the same checks, since the seal is found from the end of the packet.
  for (const std::string& body : {kBoardBody, kSnapshotBody}) {
    const std::string good = Sealed(body);
    SCOPED_TRACE(body.substr(0, 4));
    EXPECT_TRUE(LeaguePacketSealedBy(Span(good), kKey));
    EXPECT_FALSE(LeaguePacketSealedBy(Span(good), KeyOf('j'))) << "another board's secret";
    EXPECT_FALSE(LeaguePacketSealedBy(Span(Sealed(body, KeyOf('j'))), kKey));
    // A byte changed under the old MAC, with the CRC made right again: whole, but forged.
    std::string changed = body;
    // Flips a bit in the high byte of the last player's turns, 0 becoming 256 for the board
    // packet. That is still a valid value, so nothing but the MAC can tell the change.
    changed[body.size() - 1] ^= 1;
    // 33 bytes: the MAC's length byte and the 32 of the old MAC.
    changed += good.substr(body.size(), 33);
    changed += Le32(Crc32(changed));
    EXPECT_FALSE(LeaguePacketSealedBy(Span(changed), kKey));

    // A copy that may be written to, because SealLeaguePacket works in place; `good` stays as it
    // was.
    std::vector<std::uint8_t> bytes(good.begin(), good.end());
    SealLeaguePacket(bytes, KeyOf('j'));
    EXPECT_TRUE(LeaguePacketSealedBy(bytes, KeyOf('j'))) << "sealed again for another member";
    // The new seal replaces the old one, so the first secret no longer fits.
    EXPECT_FALSE(LeaguePacketSealedBy(bytes, kKey));
  }
  std::string trailing = Sealed(kBoardBody);
  // A zero byte between the MAC and the CRC. The CRC is then made anew over everything before it,
  // so that the stray byte is found by ClosePacket and not by the sum.
  trailing.insert(trailing.size() - 4, 1, '\0');
  trailing = trailing.substr(0, trailing.size() - 4) + Le32(Crc32(trailing.substr(0, trailing.size() - 4)));
  EXPECT_EQ(Decoded(trailing), "bytes after the end");
  // A length byte of 0 with a right CRC. This and a MAC cut to 16 bytes have reasons of their own.
  EXPECT_EQ(Decoded(Sealed(kBoardBody, kKey, 0)), "no MAC");
  EXPECT_EQ(Decoded(Sealed(kBoardBody, kKey, 16)), "a MAC of 16 bytes");
  EXPECT_EQ(DecodedSnapshot(Sealed(kSnapshotBody, kKey, 0)), "no MAC");
}

// ---------------------------------------------------------------------------------------------
// Names

std::string Hex8(std::uint32_t value) {
  // Eight digits and the NUL, padded with zeros as the names on the wire are.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

TEST(WireNameTest, IsTheCrcOfTheFieldsInLowerHex) {
  // The fields as the name's sum takes them, each text after its length byte. The literals are
  // split after each \x escape, because a digit or a letter from A to F right behind it would be
  // read as part of the escape.
  const std::string fields = std::string("\x03" "QZL" "\x08" "21:1/101") +
                             std::string("\xEF\xCD\xAB\x89\x67\x45\x23\x01", 8) + Le32(7);
  EXPECT_EQ(BoardPacketName("QZL", "21:1/101", 0x0123456789ABCDEFull, 7), Hex8(Crc32(fields)) + ".qlb");
  // The next sequence number must give another name, or a new packet would take the place of the
  // one before.
  EXPECT_NE(BoardPacketName("QZL", "21:1/101", 0x0123456789ABCDEFull, 8),
            BoardPacketName("QZL", "21:1/101", 0x0123456789ABCDEFull, 7));
  // Hub before member, both with their lengths, then the hub's sequence.
  const std::string snapshot_fields = std::string("\x03" "QZL" "\x08" "21:1/100" "\x08" "21:1/101") + Le32(41);
  EXPECT_EQ(SnapshotName("QZL", "21:1/100", "21:1/101", 41), Hex8(Crc32(snapshot_fields)) + ".qls");
  // The boundary between fields counts: moving a byte from one to the next is another name.
  EXPECT_NE(SnapshotName("QZL", "21:1/100", "21:1/101", 41), SnapshotName("QZL", "21:1/1002", "1:1/101", 41));
}

}  // namespace
