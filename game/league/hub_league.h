// The league's hub: the board packets that arrive merged into one league, seasons begun and
// ended, and a snapshot of the whole league sent to every member, at most once in each period
// of league.cfg's `interval`. Used by the sysop's tool only (quizlord-league toss), so it may
// allocate.
//
// A toss costs what arrived, not what the league holds: league/hub.dat keeps each member's
// small record, and each member's players are a file of their own, read only when a packet of
// that member arrives or a snapshot is built, and written only when they changed.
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
//
// A hub that lost hub.dat begins again under a new incarnation: its boards take its snapshots
// (see board_side.h) and send their totals again, and a board that knew the league's season
// before gives it back (TakeBoardPacket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "game/league/board_totals.h"
#include "game/league/league_config.h"
#include "game/league/league_packet.h"
#include "game/league/league_view.h"
#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"
#include "platform/time/clock.h"

// Turns a season may hold beyond one a day: the makeup turns of a month.
inline constexpr std::int64_t kSpareTurns = 1 + 31;
// A sequence further ahead of the last applied one is taken for a damaged or forged packet.
inline constexpr std::uint32_t kMostSequencesAhead = 100000;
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

// What the hub knows at a moment: unix seconds and the local date.
struct HubClock {
  std::int64_t now = 0;
  platform::CalendarDate today;
};
HubClock HubClockNow();  // from the installed clock

// A new hub: a new incarnation, and season 1 begins now.
HubState NewHubState(const HubClock& clock);
// Gives every member line of `config` its entry (a new one: nothing heard yet). True when one
// was added.
bool AddMembers(HubState& hub, const LeagueConfig& config);
// The member entry of an address, nullptr when there is none.
HubMember* FindMember(HubState& hub, std::string_view address);
const HubMember* FindMember(const HubState& hub, std::string_view address);

// Ends the season: every member's players become the previous season's (final), the next season
// begins now, counting from nothing. (A member not loaded has its file read that way later.)
void EndSeason(HubState& hub, const HubClock& clock);
// A monthly season ends once the hub's local date is in a month after the one the season began
// in; a date before it (a clock set back) ends nothing.
bool EndSeasonIfMonthPassed(HubState& hub, const LeagueConfig& config, const HubClock& clock);

enum class ArrivalOutcome {
  kApplied,
  kDropped,  // delivered twice, overtaken, or of an old incarnation: not bad, just not news
  kBad,      // failed a check: put aside with the reason
};

struct ArrivalVerdict {
  ArrivalOutcome Outcome = ArrivalOutcome::kBad;
  String Reason;  // why bad or dropped; what was applied ("season 3, 12 players")
  bool SeasonEnded = false;  // a target season ended with this packet
};

// Checks a board packet, in this order, and merges it when it passes: its size, that it decodes
// (with its CRC), the tag, the sender among the members, its MAC under that member's secret
// (only the board that holds the secret can have sealed it), its board id, the rules (points at
// most kMostPointsPerTurn a turn, turns at most the season's days plus kSpareTurns, each name
// once), the sequence not more than kMostSequencesAhead ahead of what the hub knew of the member
// (of one it has heard nothing of yet, any), the season (0 or the current one,
// or the previous one within the config's grace hours after its end). Then a packet of the
// member's current incarnation whose sequence is not above the last applied one, one of a
// retired incarnation, or one of an unknown incarnation that joined before the current one, is
// dropped; an unknown incarnation that joined later has re-joined: the current one is retired and
// the member's players are its. Merging replaces the member's players of that season by the
// packet's (absolute totals). A target season ends when a player reaches the target.
// A hub that began again (from nothing) counts season 1 while the league may be further: to a
// hub that has not ended a season yet, a packet of a later season that began before the hub
// did (only an earlier hub can have told a board of it) gives the hub its season and start.
// REQUIRES: the sender's players loaded (LoadMemberPlayers), when it is a member.
ArrivalVerdict TakeBoardPacket(HubState& hub, const LeagueConfig& config, std::span<const std::uint8_t> bytes,
                               const HubClock& clock);

// The league as the snapshot tells it: the config's members (in its order) and this season's
// standings by points (the first kMaxLeagueStandings), the previous season's winner.
// REQUIRES: every member's players loaded.
std::unique_ptr<LeagueView> BuildLeagueView(const HubState& hub, const LeagueConfig& config);

// What a hub run did, for the tool's report.
struct HubRunReport {
  int Applied = 0;
  int Dropped = 0;
  int Bad = 0;
  std::uint32_t HubSequence = 0;
  int SnapshotsQueued = 0;
  int SnapshotsWaiting = 0;  // a member's busy flag was held
  int SnapshotsLater = 0;    // a member had one in this period of `interval` already
  std::size_t SnapshotBytes = 0;  // of each snapshot queued
};

// Whether a member that lacks the hub sequence `hub_sequence` is sent it at `now`: always with
// no `interval`, or when none reached the mailer yet, or the clock went back, or within one
// interval from the hub's `rebuilt` (HubState::Rebuilt); else once the member's next period of
// `interval` minutes has begun. Each member's periods begin at a moment
// of its own (by its address), so that the sends of a large league spread over the tosses.
bool SnapshotDue(const HubMember& member, std::uint32_t hub_sequence, std::int32_t interval_minutes,
                 std::int64_t now, std::int64_t rebuilt);

// quizlord-league toss on a hub, under the game's lock: the hub's own board counted and merged
// (when the config lists it), the arrived packets claimed and merged, the season ended when due;
// the changed players files and hub.dat (with the next hub sequence, when anything changed) on
// the disk before the claimed packets are deleted and before the snapshots are written; then a
// snapshot queued to every member that lacks the current one and for which it is due
// (SnapshotDue), and applied to the hub's own board the same way; a member whose busy flag is
// held gets it from the next toss, whatever arrives. Last, whether it sent anything or not, what
// a run cut off after its save left is removed: snapshots of ours that no flow file lists,
// players files that hub.dat does not name. False on a failure that stops the run (`message`
// says which); the rest is left for the next run.
bool RunHubToss(const GameFiles& files, const LeagueConfig& config, HubRunReport& report, std::string& message);

// `quizlord-league restart` after hub.dat was put back from a backup: the hub takes a new
// incarnation (and the next hub sequence), so that every board takes its next snapshot, however
// far behind the backup's sequence is, and sends its totals again; for one interval from then
// every toss with news sends every member its snapshot (HubState::Rebuilt). False when there is no hub.dat or it
// cannot be read or written (`message` says which).
bool RestartHub(const GameFiles& files, const LeagueConfig& config, std::string& message);

// Reads league/hub.dat: false when missing or damaged (`message` says which; missing leaves it
// empty). The members of a version 2 file are not loaded (LoadMemberPlayers).
bool ReadHubState(const GameFiles& files, HubState& hub, std::string& message);
// Reads a member's players file unless they are loaded; false when it is damaged or cannot be
// read (`message` says which).
bool LoadMemberPlayers(const GameFiles& files, const HubState& hub, HubMember& member, std::string& message);
