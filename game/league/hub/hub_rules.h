// The hub's rules: its members and seasons, what a board packet must be to be merged and how it
// is, and the league as a snapshot tells it. Used by the sysop's tool only, so it may allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "game/league/hub/hub_state.h"
#include "game/league/league_config.h"
#include "game/league/wire/ftn_address.h"
#include "game/league/wire/league_packet.h"
#include "game/league/wire/league_view.h"
#include "platform/text/fixed_string.h"
#include "platform/time/clock.h"

// Turns a season may hold beyond one a day: the makeup turns of a month.
inline constexpr std::int64_t kSpareTurns = 1 + 31;
// A sequence further ahead of the last applied one is taken for a damaged or forged packet.
inline constexpr std::uint32_t kMostSequencesAhead = 100000;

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

// Whether a member that lacks the hub sequence `hub_sequence` is sent it at `now`: always with
// no `interval`, or when none reached the mailer yet, or the clock went back, or within one
// interval from the hub's `rebuilt` (HubState::Rebuilt); else once the member's next period of
// `interval` minutes has begun. Each member's periods begin at a moment
// of its own (by its address), so that the sends of a large league spread over the tosses.
bool SnapshotDue(const HubMember& member, std::uint32_t hub_sequence, std::int32_t interval_minutes,
                 std::int64_t now, std::int64_t rebuilt);

// The member line of `address` in the config, nullptr when there is none.
const LeagueMemberLine* MemberLine(const LeagueConfig& config, const FtnAddress& address);

inline constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
// Where in hub.Members each member line of the config has its entry, in the config's order
// (kNoEntry for none).
std::vector<std::size_t> EntriesOfLines(const HubState& hub, const LeagueConfig& config);
