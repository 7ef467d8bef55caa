// The league's two files on the wire, little-endian and field by field, each ending in a seal
// (below), at most kMaxLeaguePacketBytes in all.
//
// Board packet (board -> hub), "QLBP":
//   magic "QLBP", u8 version 2, String8 tag, String8 sender address (canonical text),
//   String8 board id, u64 incarnation, i64 joined, u32 sequence, u32 season (0: no snapshot
//   applied yet), i64 created, i64 season start (of that season, as its snapshots gave it; 0
//   none), u32 count, count x {String8 name, i32 points, i16 turns}, seal
// Hub snapshot (hub -> board), "QLHS":
//   magic "QLHS", u8 version 2, String8 tag, String8 league name, String8 hub address,
//   u64 hub incarnation, i64 hub begun (when that incarnation made hub.dat), u32 hub sequence,
//   u32 season, i64 season start, u8 rule (0 monthly, 1 target), i32 target,
//   last winner {u32 season (0 none), String8 name, String8 board id, i32 points},
//   u16 member count, each {String8 address, String8 board id, String8 board name,
//   u32 last sequence, i64 last arrival}, u32 standings count (at most kMaxLeagueStandings),
//   each {String8 name, u16 member index, i32 points, i16 turns}, seal
// Seal: String8 MAC (kLeagueMacBytes: the HMAC-SHA-256 of every byte before its length byte,
//   under the board's secret: the sender's for a board packet, the member's it is sent to for a
//   snapshot), u32 CRC-32 of every byte before it. The CRC tells damage, the MAC a forgery.
// String8 is a length byte and that many bytes (no NUL). Times are unix seconds.
//
// Decoding checks everything but the MAC, which needs the secret of the board it names
// (LeaguePacketSealedBy): the size, the magic and version, the CRC, every length against its
// field, every count against its limit and the bytes left, names (1-25 bytes of code page 437
// text: 0x20-0x7E, 0x80-0xFE), tags (1-8 letters or digits), addresses (parse), points and
// turns not negative, member indexes, a MAC of its length, and that nothing follows it. A
// failure gives a short reason ("cut short", "bad CRC", "not a league packet", "no MAC", ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "game/league/wire/league_view.h"
#include "platform/crypto/mac.h"
#include "platform/text/byte_codec.h"
#include "platform/text/fixed_string.h"

inline constexpr std::size_t kMaxLeaguePacketBytes = 262144;
inline constexpr std::size_t kLeagueMacBytes = platform::kMacBytes;
// The seal's bytes at the end of every packet: the MAC's length byte, the MAC and the CRC.
inline constexpr std::size_t kLeagueSealBytes = 1 + kLeagueMacBytes + 4;

// The league's packets and files end in a CRC-32 (a packet's in its seal), written in sequence
// (platform/text/byte_codec.h). Appends the CRC-32 of everything written so far.
void WriteCrc(ByteWriter& writer);
// Appends the seal: the MAC under `secret` of everything written so far, then the CRC.
void WriteSeal(ByteWriter& writer, const platform::MacKey& secret);

// A name of the league: 1-25 bytes, each 0x20-0x7E or 0x80-0xFE.
bool LeagueNamePrintable(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Board packet

struct BoardPacketHeader {
  FixedString<8> Tag;
  FixedString<40> Sender;  // canonical address text
  FixedString<8> Board;
  std::uint64_t Incarnation = 0;
  std::int64_t Joined = 0;
  std::uint32_t Sequence = 0;
  std::uint32_t Season = 0;
  std::int64_t Created = 0;
  std::int64_t SeasonStart = 0;  // of `Season`, as the hub's snapshots gave it (0 none)
  std::uint32_t Count = 0;  // players in the packet (set by the writer, read by the decoder)
};

struct BoardPacketPlayer {
  FixedString<25> Name;
  std::int32_t Points = 0;
  std::int16_t Turns = 0;
};

// Writes a board packet into the caller's buffer (the door's is static), the players streamed
// in by rank: the header at once, then Add for each player while it returns true, then Finish.
class BoardPacketWriter {
 public:
  // `header.Count` is ignored: the players added are counted. Sealed under `secret`, which the
  // writer keeps a reference to.
  BoardPacketWriter(std::span<std::uint8_t> buffer, const BoardPacketHeader& header, const platform::MacKey& secret);
  // False, and nothing added, when the player and the seal would no longer fit the buffer (or
  // kMaxLeaguePacketBytes): the packet then holds the players added so far.
  bool Add(const BoardPacketPlayer& player);
  // The whole packet (count and seal in place); empty when even the header did not fit.
  std::span<const std::uint8_t> Finish();
  std::uint32_t count() const { return count_; }

 private:
  ByteWriter writer_;
  const platform::MacKey& secret_;
  std::size_t count_offset_ = 0;
  std::uint32_t count_ = 0;
};

// A checked board packet: its header and its players still in the bytes (valid while they are).
struct BoardPacket {
  BoardPacketHeader Header;
  std::span<const std::uint8_t> Players;
};

// Checks the whole packet. True: `packet` holds it. False: `reason` says why.
bool DecodeBoardPacket(std::span<const std::uint8_t> bytes, BoardPacket& packet, DecodeReason& reason);

// Walks the players of a checked packet in their order.
class BoardPacketPlayers {
 public:
  explicit BoardPacketPlayers(const BoardPacket& packet) : reader_(packet.Players), left_(packet.Header.Count) {}
  // The next player; false after the last.
  bool Next(BoardPacketPlayer& player);

 private:
  ByteReader reader_;
  std::uint32_t left_;
};

// ---------------------------------------------------------------------------------------------
// Hub snapshot

// Writes the snapshot of `view`, sealed under `secret`, into `buffer`; false when it does not fit
// (or holds more members or standings than a snapshot may). `size` is then the packet's length.
bool EncodeLeagueSnapshot(const LeagueView& view, const platform::MacKey& secret, std::span<std::uint8_t> buffer,
                          std::size_t& size);
// Checks the whole snapshot and fills `view` (left partly filled when false; `reason` says why).
bool DecodeLeagueSnapshot(std::span<const std::uint8_t> bytes, LeagueView& view, DecodeReason& reason);

// ---------------------------------------------------------------------------------------------
// The seal

// True when a packet that decoded (either kind) carries the MAC of its bytes under `secret`.
bool LeaguePacketSealedBy(std::span<const std::uint8_t> packet, const platform::MacKey& secret);
// Seals a whole packet (one that was written with a seal) again under `secret`, in place: the one
// snapshot of the hub, for each member under its own secret.
void SealLeaguePacket(std::span<std::uint8_t> packet, const platform::MacKey& secret);

// ---------------------------------------------------------------------------------------------
// Names on the wire: 8 lower hex digits of a CRC-32 and the extension, an 8.3 name.

using WireName = FixedString<12>;
constexpr std::string_view kBoardPacketExtension = ".qlb";
constexpr std::string_view kSnapshotExtension = ".qls";

// Over String8 tag, String8 sender, u64 incarnation, u32 sequence: "1a2b3c4d.qlb".
WireName BoardPacketName(std::string_view tag, std::string_view sender, std::uint64_t incarnation,
                         std::uint32_t sequence);
// Over String8 tag, String8 hub, String8 member, u32 hub sequence: "1a2b3c4d.qls".
WireName SnapshotName(std::string_view tag, std::string_view hub, std::string_view member,
                      std::uint32_t hub_sequence);
