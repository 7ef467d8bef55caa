/*
 * Encodes and decodes the two league packets through ByteWriter and ByteReader, whose failures are
 * kept and looked at late, not after each field. A decoder runs OpenPacket, reads and checks its
 * fields in wire order, then runs ClosePacket, which hands out the reader's reason. Writing goes
 * header, records, then WriteSeal, which comes last because its MAC and CRC cover what is already
 * in the buffer. Decoding does not verify the MAC; a caller that has picked the secret asks
 * LeaguePacketSealedBy for that.
 */
#include "game/league/wire/league_packet.h"

#include <cstdio>
#include <cstring>

#include "game/league/wire/crc32.h"
#include "game/league/wire/ftn_address.h"
#include "platform/text/decimal_text.h"

namespace {

constexpr std::string_view kBoardMagic = "QLBP";
constexpr std::string_view kSnapshotMagic = "QLHS";
constexpr std::uint8_t kVersion = 2;
constexpr std::size_t kCrcBytes = 4;
// The least a player takes: a one-byte name and its length, points and turns.
constexpr std::size_t kMinPlayerBytes = 1 + 1 + 4 + 2;
// The least a member and a standing take: empty texts but for a one-byte name.
constexpr std::size_t kMinMemberBytes = 1 + 1 + 1 + 4 + 8;
// These minimums bound a count before its loop runs: a standing takes at least 10 bytes, so 45
// bytes left allow at most 4.
constexpr std::size_t kMinStandingBytes = 1 + 1 + 2 + 4 + 2;

// A view over the same bytes, not a copy, so it is valid only as long as they are.
std::string_view Text(std::span<const std::uint8_t> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The ranges are spelled out, so the answer does not depend on the locale as isalnum would. "B1"
// passes; "B-1" and an empty tag do not.
bool TagText(std::string_view tag) {
  if (tag.empty() || tag.size() > 8) return false;
  for (char ch : tag) {
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
  }
  return true;
}

// Code page 437 text without control characters: 0x20-0x7E, 0x80-0xFE.
bool PrintableBytes(std::string_view text) {
  for (char ch : text) {
    // Where char is signed, 0x80 would be negative and fail the test against 0x20. An empty text
    // passes, so league and board names may be empty; LeagueNamePrintable refuses that itself.
    auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x20 || byte == 0x7F || byte == 0xFF) return false;
  }
  return true;
}

bool AddressText(std::string_view text) {
  // Only whether the text parses counts; the parsed address is dropped.
  FtnAddress address;
  return ParseFtnAddress(text, address);
}

// The checks every packet gets before its fields are read: the size, the magic, the version
// and the CRC. The reader is left at the first field after the version, over the bytes before
// the CRC.
bool OpenPacket(std::span<const std::uint8_t> bytes, std::string_view magic, ByteReader& body,
                DecodeReason& reason) {
  auto fail = [&](const char* text) {
    reason = text;
    return false;
  };
  // The size comes first, so no CRC is run over an oversized input.
  if (bytes.size() > kMaxLeaguePacketBytes) {
    reason.Assign("too large: ");
    reason.Append(DecimalText(bytes.size()));
    reason.Append(" bytes");
    return false;
  }
  // The magic is compared before the full minimum of 9 bytes is asked for: six foreign bytes are
  // "not a league packet", six that begin with the right magic are "cut short".
  if (bytes.size() < magic.size()) return fail("cut short");
  if (Text(bytes.first(magic.size())) != magic) return fail("not a league packet");
  if (bytes.size() < magic.size() + 1 + kCrcBytes) return fail("cut short");
  // The CRC covers the MAC too, so a damaged MAC is refused here already.
  std::span<const std::uint8_t> covered = bytes.first(bytes.size() - kCrcBytes);
  ByteReader trailer(bytes.last(kCrcBytes));
  if (trailer.U32() != Crc32(covered)) return fail("bad CRC");
  // Replaces the caller's reader, whose span still held the CRC; from here left() ends after the
  // MAC.
  body = ByteReader(covered);
  body.Bytes(magic.size());
  // Judged after the CRC, so a flipped version byte reads as "bad CRC", and "version 1 not known"
  // means the packet arrived whole.
  if (std::uint8_t version = body.U8(); version != kVersion) {
    reason.Assign("version ");
    reason.Append(DecimalText(version));
    reason.Append(" not known");
    return false;
  }
  return true;
}

// The MAC after the last field (its bytes are checked by LeaguePacketSealedBy), then the end.
bool ClosePacket(ByteReader& body, DecodeReason& reason) {
  // The decoders do not return at a failed field but come here for the reason. Each check asks
  // ok() first, so an earlier failure keeps its own: a MAC length of 0 gives "no MAC", not "a MAC
  // of 0 bytes".
  const std::size_t mac = body.String8().size();
  if (body.ok() && mac == 0) body.Fail("no MAC");
  if (body.ok() && mac != kLeagueMacBytes) body.Fail("a MAC of ", mac, " bytes");
  if (body.ok() && body.left() != 0) body.Fail("bytes after the end");
  reason = body.reason();
  return body.ok();
}

void CheckName(ByteReader& reader, std::string_view name) {
  if (reader.ok() && !LeagueNamePrintable(name)) reader.Fail("a name not printable");
}

// Used by DecodeBoardPacket to check the players and by BoardPacketPlayers to read them again, so
// both keep to one layout and one set of limits.
void ReadPlayer(ByteReader& reader, BoardPacketPlayer& player) {
  player.Name = reader.String8<25>("a name");
  CheckName(reader, player.Name);
  player.Points = reader.I32();
  player.Turns = reader.I16();
  if (reader.ok() && (player.Points < 0 || player.Turns < 0)) reader.Fail("negative points or turns");
}

// The order must match the reads in DecodeBoardPacket. Count is not written here; the constructor
// puts a placeholder after these fields.
void WriteHeader(ByteWriter& writer, const BoardPacketHeader& header) {
  writer.Bytes(kBoardMagic);
  writer.U8(kVersion);
  writer.String8(header.Tag);
  writer.String8(header.Sender);
  writer.String8(header.Board);
  writer.U64(header.Incarnation);
  writer.I64(header.Joined);
  writer.U32(header.Sequence);
  writer.U32(header.Season);
  writer.I64(header.Created);
  writer.I64(header.SeasonStart);
}

WireName NameOf(std::uint32_t crc, std::string_view extension) {
  // Eight digits and the NUL. Small values are padded, 0x1a2b giving "00001a2b", so with a
  // four-byte extension the name fills the 12 bytes of WireName exactly.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", crc);
  WireName name(digits);
  name.Append(extension);
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The CRC and the seal at the end

void WriteCrc(ByteWriter& writer) {
  // The sum is worked out before U32 appends it, so it does not cover itself.
  if (writer.ok()) writer.U32(Crc32(writer.written()));
}

void WriteSeal(ByteWriter& writer, const platform::MacKey& secret) {
  // The MAC must be taken before its length byte is written: it covers only what comes before that
  // byte, while the CRC covers the length and the MAC as well. A failure stays in the writer for
  // the caller to look at.
  std::uint8_t mac[kLeagueMacBytes] = {};
  if (writer.ok()) platform::ComputeMac(secret, writer.written(), mac);
  writer.U8(kLeagueMacBytes);
  writer.Bytes(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
  WriteCrc(writer);
}

bool LeagueNamePrintable(std::string_view name) {
  return !name.empty() && name.size() <= 25 && PrintableBytes(name);
}

// ---------------------------------------------------------------------------------------------
// Board packet

BoardPacketWriter::BoardPacketWriter(std::span<std::uint8_t> buffer, const BoardPacketHeader& header,
                                     const platform::MacKey& secret)
    : writer_(buffer.first(buffer.size() < kMaxLeaguePacketBytes ? buffer.size() : kMaxLeaguePacketBytes)),
      secret_(secret) {
  WriteHeader(writer_, header);
  // The number of players is not known yet, so a zero holds its place and Finish patches it.
  count_offset_ = writer_.size();
  writer_.U32(0);
}

bool BoardPacketWriter::Add(const BoardPacketPlayer& player) {
  // Keeps the seal's 37 bytes free at every step, so a full packet can still be closed. A player
  // with a 25-byte name takes 32 bytes and is added only while 69 are left.
  const std::size_t needed = 1 + player.Name.size() + 4 + 2;
  if (!writer_.ok() || writer_.room() < needed + kLeagueSealBytes) return false;
  writer_.String8(player.Name);
  writer_.I32(player.Points);
  writer_.I16(player.Turns);
  ++count_;
  return true;
}

std::span<const std::uint8_t> BoardPacketWriter::Finish() {
  // The count is patched before sealing because the MAC and the CRC cover it. Call this once,
  // after the last Add: a second call would append another seal.
  writer_.PatchU32(count_offset_, count_);
  WriteSeal(writer_, secret_);
  return writer_.ok() ? writer_.written() : std::span<const std::uint8_t>();
}

bool DecodeBoardPacket(std::span<const std::uint8_t> bytes, BoardPacket& packet, DecodeReason& reason) {
  ByteReader reader(bytes);
  if (!OpenPacket(bytes, kBoardMagic, reader, reason)) return false;
  BoardPacketHeader& header = packet.Header;
  header.Tag = reader.String8<8>("the tag");
  if (reader.ok() && !TagText(header.Tag)) reader.Fail("a tag not of letters and digits");
  header.Sender = reader.String8<40>("the sender");
  if (reader.ok() && !AddressText(header.Sender)) reader.Fail("a sender that is no address");
  header.Board = reader.String8<8>("the board id");
  if (reader.ok() && !TagText(header.Board)) reader.Fail("a board id not of letters and digits");
  header.Incarnation = reader.U64();
  header.Joined = reader.I64();
  header.Sequence = reader.U32();
  header.Season = reader.U32();
  header.Created = reader.I64();
  header.SeasonStart = reader.I64();
  header.Count = reader.U32();
  // Dividing keeps a huge count from overflowing a product. The bytes left include the MAC, so the
  // bound is coarse, but a count one too high then meets the MAC's length byte, 32, which is too
  // long for a name.
  if (reader.ok() && header.Count > reader.left() / kMinPlayerBytes) {
    reader.Fail("player count ", header.Count, " beyond the packet");
  }
  // The reader's span and `bytes` start at the same byte, so this offset holds for both.
  const std::size_t players_at = reader.at();
  BoardPacketPlayer player;
  // Each player is checked and then overwritten by the next; none is stored.
  for (std::uint32_t i = 0; i < header.Count && reader.ok(); ++i) ReadPlayer(reader, player);
  if (!ClosePacket(reader, reason)) return false;
  // The reader is past the MAC by now, so the span holds the MAC after the players.
  // BoardPacketPlayers therefore stops by Header.Count, not at the span's end.
  packet.Players = bytes.subspan(players_at, reader.at() - players_at);
  return true;
}

bool BoardPacketPlayers::Next(BoardPacketPlayer& player) {
  if (left_ == 0) return false;
  --left_;
  ReadPlayer(reader_, player);
  // ReadPlayer repeats its checks, so bytes altered since decoding can end the walk early.
  return reader_.ok();
}

// ---------------------------------------------------------------------------------------------
// Hub snapshot

bool EncodeLeagueSnapshot(const LeagueView& view, const platform::MacKey& secret, std::span<std::uint8_t> buffer,
                          std::size_t& size) {
  size = 0;
  // Checked before the arrays are touched, since these counts bound the loops over them, and the
  // member count has to fit a u16.
  if (view.MemberCount < 0 || view.MemberCount > kMaxLeagueMembers || view.StandingCount < 0 ||
      view.StandingCount > kMaxLeagueStandings) {
    return false;
  }
  ByteWriter writer(buffer.first(buffer.size() < kMaxLeaguePacketBytes ? buffer.size() : kMaxLeaguePacketBytes));
  writer.Bytes(kSnapshotMagic);
  writer.U8(kVersion);
  writer.String8(view.Tag);
  writer.String8(view.Name);
  writer.String8(view.HubAddress);
  writer.U64(view.HubIncarnation);
  writer.I64(view.HubBegun);
  writer.U32(view.HubSequence);
  writer.U32(view.Season);
  writer.I64(view.SeasonStart);
  writer.U8(static_cast<std::uint8_t>(view.Rule));
  writer.I32(view.Target);
  writer.U32(view.LastWinner.Season);
  writer.String8(view.LastWinner.Name);
  writer.String8(view.LastWinner.Board);
  writer.I32(view.LastWinner.Points);
  writer.U16(static_cast<std::uint16_t>(view.MemberCount));
  for (int i = 0; i < view.MemberCount; ++i) {
    const LeagueMember& member = view.Members[i];
    writer.String8(member.Address);
    writer.String8(member.Board);
    writer.String8(member.BoardName);
    writer.U32(member.LastSequence);
    writer.I64(member.LastArrival);
  }
  writer.U32(static_cast<std::uint32_t>(view.StandingCount));
  for (int i = 0; i < view.StandingCount; ++i) {
    const LeagueStanding& standing = view.Standings[i];
    writer.String8(standing.Name);
    writer.U16(standing.Member);
    writer.I32(standing.Points);
    writer.I16(standing.Turns);
  }
  WriteSeal(writer, secret);
  // One look at the end speaks for all the writes above; `size` stays 0 unless the seal went in
  // too.
  if (!writer.ok()) return false;
  size = writer.size();
  return true;
}

bool DecodeLeagueSnapshot(std::span<const std::uint8_t> bytes, LeagueView& view, DecodeReason& reason) {
  ByteReader reader(bytes);
  // A packet refused here leaves `view` as it was; a later failure leaves it partly filled.
  if (!OpenPacket(bytes, kSnapshotMagic, reader, reason)) return false;
  view.Tag = reader.String8<8>("the tag");
  if (reader.ok() && !TagText(view.Tag)) reader.Fail("a tag not of letters and digits");
  view.Name = reader.String8<40>("the league's name");
  if (reader.ok() && !PrintableBytes(view.Name)) reader.Fail("a league name not printable");
  view.HubAddress = reader.String8<40>("the hub's address");
  if (reader.ok() && !AddressText(view.HubAddress)) reader.Fail("a hub address that is no address");
  view.HubIncarnation = reader.U64();
  view.HubBegun = reader.I64();
  view.HubSequence = reader.U32();
  view.Season = reader.U32();
  view.SeasonStart = reader.I64();
  const std::uint8_t rule = reader.U8();
  if (reader.ok() && rule > static_cast<std::uint8_t>(SeasonRule::kTarget)) reader.Fail("rule ", rule, " not known");
  view.Rule = static_cast<SeasonRule>(rule);
  view.Target = reader.I32();
  view.LastWinner.Season = reader.U32();
  view.LastWinner.Name = reader.String8<25>("the winner's name");
  view.LastWinner.Board = reader.String8<8>("the winner's board id");
  view.LastWinner.Points = reader.I32();
  // Season 0 stands for no winner, and the name may then be empty.
  if (reader.ok() && view.LastWinner.Season != 0 && !LeagueNamePrintable(view.LastWinner.Name)) {
    reader.Fail("a name not printable");
  }
  const std::uint16_t members = reader.U16();
  // The limit guards the Members array, the second bound the loop: 83 bytes left allow 5 members
  // of at least 15 bytes, so 6 is refused.
  if (reader.ok() && members > kMaxLeagueMembers) reader.Fail("member count ", members, " beyond the limit");
  if (reader.ok() && members > reader.left() / kMinMemberBytes) reader.Fail("member count ", members, " beyond the packet");
  view.MemberCount = reader.ok() ? members : 0;
  for (int i = 0; i < view.MemberCount && reader.ok(); ++i) {
    LeagueMember& member = view.Members[i];
    member.Address = reader.String8<40>("a member's address");
    if (reader.ok() && !AddressText(member.Address)) reader.Fail("a member address that is no address");
    member.Board = reader.String8<8>("a board id");
    if (reader.ok() && !TagText(member.Board)) reader.Fail("a board id not of letters and digits");
    member.BoardName = reader.String8<40>("a board's name");
    if (reader.ok() && !PrintableBytes(member.BoardName)) reader.Fail("a board name not printable");
    member.LastSequence = reader.U32();
    member.LastArrival = reader.I64();
  }
  const std::uint32_t standings = reader.U32();
  if (reader.ok() && standings > kMaxLeagueStandings) reader.Fail("standing count ", standings, " beyond the limit");
  if (reader.ok() && standings > reader.left() / kMinStandingBytes) {
    reader.Fail("standing count ", standings, " beyond the packet");
  }
  view.StandingCount = reader.ok() ? static_cast<int>(standings) : 0;
  for (int i = 0; i < view.StandingCount && reader.ok(); ++i) {
    LeagueStanding& standing = view.Standings[i];
    standing.Name = reader.String8<25>("a name");
    CheckName(reader, standing.Name);
    standing.Member = reader.U16();
    // Needs the members to come first on the wire, so that MemberCount is settled here. With no
    // members, every standing is refused.
    if (reader.ok() && standing.Member >= view.MemberCount) reader.Fail("member index ", standing.Member, " beyond the members");
    standing.Points = reader.I32();
    standing.Turns = reader.I16();
    if (reader.ok() && (standing.Points < 0 || standing.Turns < 0)) reader.Fail("negative points or turns");
  }
  const bool closed = ClosePacket(reader, reason);
  // A failure as late as the MAC would otherwise leave counts that invite a caller to walk a
  // refused packet's records.
  if (!closed) view.MemberCount = view.StandingCount = 0;
  return closed;
}

// ---------------------------------------------------------------------------------------------
// The seal

bool LeaguePacketSealedBy(std::span<const std::uint8_t> packet, const platform::MacKey& secret) {
  if (packet.size() < kLeagueSealBytes) return false;
  // The seal has a fixed size, so it is found from the end without parsing, for both kinds alike.
  // A packet of 122 bytes has 85 signed ones and its MAC length at index 85. The CRC is not looked
  // at.
  const std::size_t signed_bytes = packet.size() - kLeagueSealBytes;
  return packet[signed_bytes] == kLeagueMacBytes &&
         platform::MacMatches(secret, packet.first(signed_bytes), packet.subspan(signed_bytes + 1, kLeagueMacBytes));
}

void SealLeaguePacket(std::span<std::uint8_t> packet, const platform::MacKey& secret) {
  if (packet.size() < kLeagueSealBytes) return;
  ByteWriter writer(packet);
  // Keep makes the writer count the bytes before the seal as written, so WriteSeal covers them and
  // lands on the old seal. Body and length stay the same.
  writer.Keep(packet.size() - kLeagueSealBytes);
  WriteSeal(writer, secret);
}

// ---------------------------------------------------------------------------------------------
// Names

WireName BoardPacketName(std::string_view tag, std::string_view sender, std::uint64_t incarnation,
                         std::uint32_t sequence) {
  // Room for two String8 of the longest kind, 1 + 255 bytes each, and 12 bytes of numbers. The
  // lengths are part of the sum, so moving a byte between fields changes its input.
  std::uint8_t fields[2 * 256 + 12];
  ByteWriter writer(fields);
  writer.String8(tag);
  writer.String8(sender);
  writer.U64(incarnation);
  writer.U32(sequence);
  return NameOf(Crc32(writer.written()), kBoardPacketExtension);
}

WireName SnapshotName(std::string_view tag, std::string_view hub, std::string_view member,
                      std::uint32_t hub_sequence) {
  // The member goes into the sum as well, since one hub sequence is sent to several members, each
  // under its own seal.
  std::uint8_t fields[3 * 256 + 4];
  ByteWriter writer(fields);
  writer.String8(tag);
  writer.String8(hub);
  writer.String8(member);
  writer.U32(hub_sequence);
  return NameOf(Crc32(writer.written()), kSnapshotExtension);
}
