// What a board knows of its league: the hub's last snapshot as it was applied, decoded into
// fixed room (no allocation), for the L screen and the league bulletins.
#pragma once

#include <cstdint>

#include "platform/text/fixed_string.h"

inline constexpr int kMaxLeagueMembers = 1000;
// A snapshot carries the first kMaxLeagueStandings players of the league by points.
inline constexpr int kMaxLeagueStandings = 1000;

enum class SeasonRule : std::uint8_t { kMonthly = 0, kTarget = 1 };

struct LeagueMember {
  FixedString<40> Address;    // canonical text, e.g. "21:1/101@fsxnet"
  FixedString<8> Board;       // the board's short id from the hub's member line
  FixedString<40> BoardName;  // shown to callers
  std::uint32_t LastSequence = 0;  // the last of its packets the hub applied
  std::int64_t LastArrival = 0;    // unix seconds, 0 none yet
};

struct LeagueStanding {
  FixedString<25> Name;
  std::uint16_t Member = 0;  // index into LeagueView::Members
  std::int32_t Points = 0;
  std::int16_t Turns = 0;
};

struct LeagueWinner {
  std::uint32_t Season = 0;  // 0: no season has ended yet
  FixedString<25> Name;
  FixedString<8> Board;
  std::int32_t Points = 0;
};

struct LeagueView {
  FixedString<8> Tag;
  FixedString<40> Name;
  FixedString<40> HubAddress;
  // Drawn when the hub made its hub.dat: a hub that lost it begins again under another one.
  std::uint64_t HubIncarnation = 0;
  std::int64_t HubBegun = 0;  // unix seconds when it did
  std::uint32_t HubSequence = 0;
  std::uint32_t Season = 0;
  std::int64_t SeasonStart = 0;  // unix seconds
  SeasonRule Rule = SeasonRule::kMonthly;
  std::int32_t Target = 0;
  LeagueWinner LastWinner;
  int MemberCount = 0;
  LeagueMember Members[kMaxLeagueMembers];
  int StandingCount = 0;  // by points, highest first
  LeagueStanding Standings[kMaxLeagueStandings];
};
