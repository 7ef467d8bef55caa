// The hub's own files, in the folder "league" of the game directory: its state, hub.dat, and one
// players file a member. Used by the sysop's tool only, so it may allocate.
//
// league/hub.dat, little-endian and field by field:
//   magic "QLHD", u8 version 2, u64 incarnation, i64 begun (when this incarnation made the
//   file), i64 rebuilt (when it found it had begun again after an earlier one; 0 not),
//   u32 hub sequence,
//   season {u32 number, i64 start, u16 year, u8 month (the hub's local date at the start)},
//   previous season {u32 number (0 none), i64 start, i64 end}, u32 next players file number,
//   u16 member count, each {String8 address, String8 board id, u64 incarnation (0: nothing
//     heard yet), i64 joined, u8 retired count, that many u64 incarnations, u32 last sequence,
//     i64 last arrival, u32 hub sequence of the last snapshot queued to it, i64 when it was
//     queued (0 never), u32 players file number (0: no players), u32 the season of that file's
//     current players},
//   u32 CRC-32 of every byte before it.
// Version 1 (read, and written as version 2 by the next toss) had no incarnation, begun and
// rebuilt (read as 0: the next toss draws the incarnation) nor next players file number, and held each member's
// players in place of its last two fields, as the players file's two lists.
// Rewritten whole through league/hub.tmp, brought to the disk and renamed over it.
//
// league/players/NNNNNNNN.dat (the number in 8 hex digits; a new number each time a member's
// players change, so that hub.dat names either the old file or the new one, each whole):
//   magic "QLHP", u8 version 1, String8 member address, u32 count, each {String8 name,
//   i32 points, i16 turns}: the players of the file's season, u32 count, each the same: the
//   season before's, u32 CRC-32.
// A season's end rewrites no players file: read in a later season, a file's current players
// are the previous season's (one season later) or nobody's (more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/league/wire/league_packet.h"
#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

inline constexpr std::size_t kMaxRetiredIncarnations = 16;

struct HubPlayer {
  FixedString<25> Name;
  std::int32_t Points = 0;
  std::int16_t Turns = 0;
  bool operator==(const HubPlayer&) const = default;
};

struct HubMember {
  FixedString<40> Address;  // canonical text
  FixedString<8> Board;
  std::uint64_t Incarnation = 0;  // 0: no packet applied yet
  std::int64_t Joined = 0;
  std::vector<std::uint64_t> Retired;  // oldest first, at most kMaxRetiredIncarnations
  std::uint32_t LastSequence = 0;
  std::int64_t LastArrival = 0;
  std::uint32_t QueuedHubSequence = 0;
  std::int64_t QueuedAt = 0;      // unix seconds when that snapshot reached the mailer, 0 never
  std::uint32_t PlayersFile = 0;  // 0: no players
  std::uint32_t PlayersSeason = 0;
  // Current and Previous hold the players only once loaded (LoadMemberPlayers); a member made or
  // read from a version 1 hub.dat has them at once.
  bool Loaded = true;
  bool PlayersChanged = false;  // to be written to a new players file by the next save
  std::vector<HubPlayer> Current;   // this season's, from its latest packet
  std::vector<HubPlayer> Previous;  // the previous season's, final
};

struct HubState {
  std::uint64_t Incarnation = 0;  // 0: read from a file of version 1, drawn by the next toss
  std::int64_t Begun = 0;
  // When this incarnation found it had begun again after an earlier one (RestartHub, or a board's
  // packet of a season begun before it), 0 not: for one interval from then the boards' totals
  // come back, and every toss with news sends every member its snapshot.
  std::int64_t Rebuilt = 0;
  std::uint32_t HubSequence = 0;
  std::uint32_t Season = 1;
  std::int64_t SeasonStart = 0;
  std::uint16_t SeasonYear = 0;
  std::uint8_t SeasonMonth = 0;
  std::uint32_t PreviousSeason = 0;  // 0: no season has ended
  std::int64_t PreviousStart = 0;
  std::int64_t PreviousEnd = 0;
  std::uint32_t NextPlayersFile = 1;
  std::vector<HubMember> Members;
};

std::vector<std::uint8_t> EncodeHubState(const HubState& hub);
// False, with `reason`, for bytes that are not a whole hub.dat. The members of a version 2 file
// are not loaded.
bool DecodeHubState(std::span<const std::uint8_t> bytes, HubState& hub, DecodeReason& reason);

std::vector<std::uint8_t> EncodeMemberPlayers(const HubMember& member);
// Fills the member's two lists from its players file's bytes as the hub's season `season` sees
// them; false, with `reason`, for bytes that are not a whole players file of that member.
bool DecodeMemberPlayers(std::span<const std::uint8_t> bytes, std::uint32_t season, HubMember& member,
                         DecodeReason& reason);

// Reads league/hub.dat and every member's players (ReadHubRecords, LoadAllPlayers): false when
// one is missing or damaged (`message` says which; a missing hub.dat leaves it empty).
bool ReadHubState(const GameFiles& files, HubState& hub, std::string& message);
// Reads a member's players file unless they are loaded; false when it is damaged or cannot be
// read (`message` says which).
bool LoadMemberPlayers(const GameFiles& files, const HubState& hub, HubMember& member, std::string& message);

// Reads hub.dat alone, its members' players not loaded: false when missing or damaged
// (`message` says which; missing leaves it empty).
bool ReadHubRecords(const GameFiles& files, HubState& hub, std::string& message);
// Loads every member's players (LoadMemberPlayers); false at the first that fails.
bool LoadAllPlayers(const GameFiles& files, HubState& hub, std::string& message);
// Writes the players that changed, each to a new players file, then hub.dat naming them; then
// deletes the files they replace. False, logged, with `message`, when a write fails.
bool SaveHub(const GameFiles& files, HubState& hub, std::string& message);
// Deletes the players files that hub.dat does not name: those a save was cut off before deleting.
void SweepPlayersFiles(const GameFiles& files, const HubState& hub);
// Makes the league's folders and league/players where they are missing. A DOS error.
int MakeHubFolders(const GameFiles& files);

// Reads the whole file (a DOS or host name) into `bytes`, which takes its length. A DOS error.
int ReadAllBytes(std::string_view name, std::vector<std::uint8_t>& bytes);
