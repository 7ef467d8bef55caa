/*
 * Decodes the league's stored bytes into plain structs and works out the name a packet is stored
 * under. ReadBoardTotals cuts fixed-size records at known offsets, while ReadBoardPacket first
 * checks the trailing CRC and then walks the variable-length body with a Reader. The Reader keeps
 * one position and one failure flag, so fields must be read in stored order, and the flag can be
 * tested once after many reads.
 */
#include "tests/e2e/league_files.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "tests/e2e/game_files.h"

namespace e2e {

namespace {

// board.dat: "QLB2", u32 season, u32 sequence taken, then one record a player, highest points
// first.
constexpr std::size_t kTotalsHeaderSize = 12;
constexpr std::size_t kTotalsRecordSize = 44;
constexpr std::size_t kTotalsNameAt = 0;        // a length byte and 25 characters, as user.dat's
constexpr std::size_t kTotalsPointsAt = 26;     // i32
constexpr std::size_t kTotalsTurnsAt = 30;      // i16
constexpr std::size_t kTotalsBaseScoreAt = 32;  // i32
constexpr std::size_t kTotalsBaseDaysAt = 36;   // i16; 6 bytes reserved follow

// Reads little-endian numbers and length-prefixed strings off a packet, noting the first place
// where the bytes run out.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  // Builds the value from the highest byte down, so bytes 02 01 give 0x0102 = 258. When too few
  // bytes are left it returns 0 and does not move, so a 0 counts only while ok() holds.
  std::uint64_t Number(int size) {
    if (!Have(static_cast<std::size_t>(size))) return 0;
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += static_cast<std::size_t>(size);
    return value;
  }
  std::string Text() {
    std::size_t length = Number(1);
    if (!Have(length)) return "";
    std::string text = bytes_.substr(at_, length);
    at_ += length;
    return text;
  }
  // A failure sticks: after one short read even Have(0) is false, so later, smaller fields are not
  // picked up from the wrong place. at_ moves only after a successful check, which keeps the
  // subtraction from wrapping.
  bool Have(std::size_t count) {
    if (ok_ && bytes_.size() - at_ >= count) return true;
    ok_ = false;
    return false;
  }
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }

 private:
  // Held by reference: the string must outlive the Reader.
  const std::string& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // The mask is all ones when the low bit is set and zero otherwise, so a crc of 1 becomes
    // 0xEDB88320 and a crc of 2 becomes 1.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::map<std::string, std::string> ReadKeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the first blank splits, so a value may hold blanks itself. A line with no blank is
    // skipped, and a repeated key keeps its last value.
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    values[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return values;
}

std::ostream& operator<<(std::ostream& out, const LeagueTotal& total) {
  return out << total.name << " points " << total.points << " turns " << total.turns << " base "
             << total.base_score << "/" << total.base_days;
}

std::optional<BoardTotals> ReadBoardTotals(const std::string& bytes) {
  // The size test comes first so that the subtraction below cannot wrap. A header alone is valid
  // with no players; two players make 12 + 2 * 44 = 100 bytes.
  if (bytes.size() < kTotalsHeaderSize || bytes.compare(0, 4, "QLB2") != 0 ||
      (bytes.size() - kTotalsHeaderSize) % kTotalsRecordSize != 0) {
    return std::nullopt;
  }
  BoardTotals totals;
  totals.season = static_cast<std::uint32_t>(GetLittleEndian(bytes, 4, 4));
  for (std::size_t at = kTotalsHeaderSize; at < bytes.size(); at += kTotalsRecordSize) {
    const std::string r = bytes.substr(at, kTotalsRecordSize);
    // Through unsigned char a length byte of 200 stays 200 and is capped at kNameMax, not turned
    // negative.
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(r[kTotalsNameAt]), kNameMax);
    totals.players.push_back({r.substr(kTotalsNameAt + 1, length),
                              GetLittleEndian(r, kTotalsPointsAt, 4),
                              static_cast<int>(GetLittleEndian(r, kTotalsTurnsAt, 2)),
                              GetLittleEndian(r, kTotalsBaseScoreAt, 4),
                              static_cast<int>(GetLittleEndian(r, kTotalsBaseDaysAt, 2))});
  }
  return totals;
}

std::optional<BoardPacketFile> ReadBoardPacket(const std::string& bytes, std::string& why) {
  if (bytes.size() < 4) {
    why = "shorter than a CRC";
    return std::nullopt;
  }
  const std::string body = bytes.substr(0, bytes.size() - 4);
  if (Crc32(body) != static_cast<std::uint32_t>(GetLittleEndian(bytes, bytes.size() - 4, 4))) {
    why = "the CRC does not match";
    return std::nullopt;
  }
  Reader in(body);
  BoardPacketFile packet;
  // Have only looks, so the Number(4) after it is what steps past the magic.
  const bool magic = in.Have(4) && body.compare(0, 4, "QLBP") == 0;
  in.Number(4);
  const std::uint64_t version = in.Number(1);
  packet.tag = in.Text();
  packet.sender = in.Text();
  packet.board = in.Text();
  packet.incarnation = in.Number(8);
  packet.joined = static_cast<std::int64_t>(in.Number(8));
  packet.sequence = static_cast<std::uint32_t>(in.Number(4));
  packet.season = static_cast<std::uint32_t>(in.Number(4));
  packet.created = static_cast<std::int64_t>(in.Number(8));
  packet.season_start = static_cast<std::int64_t>(in.Number(8));
  const std::uint64_t count = in.Number(4);
  // The count comes from the packet itself; testing ok() ends the loop at the first record that
  // runs out, however large the count.
  for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
    LeagueTotal player;
    player.name = in.Text();
    // Narrowing to 32 bits first restores the sign: FF FF FF FF becomes -1, not 4294967295.
    player.points = static_cast<std::int32_t>(in.Number(4));
    player.turns = static_cast<std::int16_t>(in.Number(2));
    packet.players.push_back(player);
  }
  packet.mac = in.Text();
  if (!magic || version != 2) {
    why = "not a version 2 board packet";
  } else if (!in.ok()) {
    why = "cut short";
  } else if (packet.mac.size() != 32) {
    why = "no MAC of 32 bytes after the players";
  } else if (in.at() != body.size()) {
    why = "bytes after the MAC";
  } else {
    return packet;
  }
  return std::nullopt;
}

std::string BoardPacketName(const std::string& tag, const std::string& sender, std::uint64_t incarnation,
                            std::uint32_t sequence) {
  std::string covered;
  covered += static_cast<char>(tag.size());
  covered += tag;
  covered += static_cast<char>(sender.size());
  covered += sender;
  // Eight bytes of incarnation, then four of sequence.
  std::string numbers(12, '\0');
  PutLittleEndian(numbers, 0, static_cast<std::int64_t>(incarnation), 8);
  PutLittleEndian(numbers, 8, sequence, 4);
  covered += numbers;
  char name[16];
  // Zero-padded, so the name is 12 characters and its terminator fits in the buffer.
  std::snprintf(name, sizeof name, "%08x.qlb", Crc32(covered));
  return name;
}

}  // namespace e2e
