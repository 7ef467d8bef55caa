// The league's files as the end-to-end tests read them: a board's state and totals, and the
// board packet it hands to the mailer. Like game_files.h, the layouts are written here from the
// file formats, not taken from the game's headers, so that the tests check the stored bytes on
// their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// CRC-32 as zlib computes it (IEEE polynomial, reflected, starting and ending inverted).
std::uint32_t Crc32(const std::string& bytes);

// league/state.dat: one "key value" a line.
std::map<std::string, std::string> ReadKeyValues(const std::string& text);

// A player of a board's league totals (league/board.dat) or of a board packet.
struct LeagueTotal {
  std::string name;  // as user.dat stores it: upper case
  std::int64_t points = 0;
  int turns = 0;
  std::int64_t base_score = 0;  // user.dat's Score and DaysPlayed when last counted (board.dat)
  int base_days = 0;
  bool operator==(const LeagueTotal&) const = default;
};
std::ostream& operator<<(std::ostream& out, const LeagueTotal& total);

struct BoardTotals {
  std::uint32_t season = 0;
  std::vector<LeagueTotal> players;
};
// league/board.dat's bytes; nothing when they are not such a file.
std::optional<BoardTotals> ReadBoardTotals(const std::string& bytes);

struct BoardPacketFile {
  std::string tag, sender, board;
  std::uint64_t incarnation = 0;
  std::int64_t joined = 0;
  std::uint32_t sequence = 0;
  std::uint32_t season = 0;
  std::int64_t created = 0;
  std::int64_t season_start = 0;
  std::vector<LeagueTotal> players;  // name, points and turns
  std::string mac;                   // 32 bytes: HMAC-SHA-256 of what comes before it
};
// A board packet's bytes (version 2), every length and the CRC checked; nothing when they are not one, and
// `why` says where it went wrong.
std::optional<BoardPacketFile> ReadBoardPacket(const std::string& bytes, std::string& why);
// The packet's name on the wire: the CRC-32 of the tag, the sender (each a length byte and its
// characters), the incarnation and the sequence (little-endian) in 8 lower hex digits, ".qlb".
std::string BoardPacketName(const std::string& tag, const std::string& sender, std::uint64_t incarnation,
                            std::uint32_t sequence);

}  // namespace e2e
