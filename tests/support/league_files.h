// League packets made and read back for tests: board packets of any content (also damaged
// ones), a snapshot's standings as text lines, and what a game directory's league/bad holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/league/wire/league_packet.h"
#include "game/league/wire/league_view.h"
#include "tests/support/league_secret.h"

namespace testing_support {

struct PacketPlayer {
  std::string name;
  std::int32_t points = 0;
  std::int16_t turns = 0;
};

struct PacketPlan {
  std::string tag = "QZL";
  std::string sender = "21:1/101";
  std::string board = "B1";
  std::uint64_t incarnation = 0xA1;
  std::int64_t joined = 1'700'000'000;
  std::uint32_t sequence = 1;
  std::uint32_t season = 0;
  std::int64_t season_start = 0;
  std::vector<PacketPlayer> players;
  std::string sealed_by;  // the board id whose secret seals it; the packet's own board when empty
};


// The packet's bytes, as a board writes it, sealed under its secret (SecretKey).
std::string BoardPacketBytes(const PacketPlan& plan);
// `bytes` with its last 4 bytes replaced by the CRC-32 of the rest.
std::string WithCrc(std::string bytes);
// The packet's wire name ("1a2b3c4d.qlb").
std::string BoardPacketFileName(const PacketPlan& plan);

// A hub's snapshot of league QZL from 21:1/100 (hub incarnation 0x4B1), its members B1
// (21:1/101) and B2 (21:1/102), with one standing; and its bytes, sealed for the member
// `for_board`.
std::unique_ptr<LeagueView> HubView(std::uint32_t hub_sequence, std::uint32_t season);
std::string SnapshotBytes(const LeagueView& view, const std::string& for_board = "B1");
// A snapshot decoded; throws when it does not decode.
std::unique_ptr<LeagueView> DecodeView(const std::string& bytes);
// "NAME BOARD points turns" for each standing, in order.
std::vector<std::string> StandingLines(const LeagueView& view);

// league/bad of the game directory `directory`: the packets put aside, by the name they arrived
// under, each with the reason in its NAME.why (without the line end).
std::map<std::string, std::string> BadPackets(const std::string& directory);
// The file names in a host folder (no dot names), sorted; none when it is missing.
std::vector<std::string> FolderNames(const std::string& folder);

}  // namespace testing_support
