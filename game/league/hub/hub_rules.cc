#include "game/league/hub/hub_rules.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "game/league/board/board_totals.h"
#include "game/league/league_files.h"
#include "game/league/league_text.h"
#include "game/league/wire/crc32.h"
#include "platform/text/upper_case.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// By points, highest first; then fewer turns, then the member's place and the name, so that
// every run orders the same standings the same way.
bool Ahead(const LeagueStanding& a, const LeagueStanding& b) {
  if (a.Points != b.Points) return a.Points > b.Points;
  if (a.Turns != b.Turns) return a.Turns < b.Turns;
  if (a.Member != b.Member) return a.Member < b.Member;
  return a.Name.view() < b.Name.view();
}

std::vector<LeagueStanding> Standings(const HubState& hub, const std::vector<std::size_t>& entries, bool previous) {
  std::vector<LeagueStanding> standings;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == kNoEntry) continue;
    const HubMember* member = &hub.Members[entries[i]];
    for (const HubPlayer& player : previous ? member->Previous : member->Current) {
      LeagueStanding standing;
      standing.Name = player.Name;
      standing.Member = static_cast<std::uint16_t>(i);
      standing.Points = player.Points;
      standing.Turns = player.Turns;
      standings.push_back(standing);
    }
  }
  std::sort(standings.begin(), standings.end(), Ahead);
  return standings;
}

}  // namespace

const LeagueMemberLine* MemberLine(const LeagueConfig& config, const FtnAddress& address) {
  for (int i = 0; i < config.MemberCount; ++i) {
    if (SameFtnAddress(config.Members[i].Address, address)) return &config.Members[i];
  }
  return nullptr;
}

// Where in hub.Members each member line of the config has its entry, in the config's order
// (kNoEntry for none).
std::vector<std::size_t> EntriesOfLines(const HubState& hub, const LeagueConfig& config) {
  std::unordered_map<std::string_view, std::size_t> by_address;
  by_address.reserve(hub.Members.size());
  for (std::size_t i = 0; i < hub.Members.size(); ++i) by_address.emplace(hub.Members[i].Address.view(), i);
  std::vector<std::size_t> entries(static_cast<std::size_t>(config.MemberCount), kNoEntry);
  for (int i = 0; i < config.MemberCount; ++i) {
    const auto found = by_address.find(FormatFtnAddress(config.Members[i].Address).view());
    if (found != by_address.end()) entries[static_cast<std::size_t>(i)] = found->second;
  }
  return entries;
}

// ---------------------------------------------------------------------------------------------
// Members and seasons

HubClock HubClockNow() {
  platform::Clock& clock = platform::GetClock();
  return {clock.UnixSeconds(), clock.Today()};
}

HubState NewHubState(const HubClock& clock) {
  HubState hub;
  hub.Incarnation = DrawLeagueIncarnation();
  hub.Begun = clock.now;
  hub.Season = 1;
  hub.SeasonStart = clock.now;
  hub.SeasonYear = static_cast<std::uint16_t>(clock.today.year);
  hub.SeasonMonth = static_cast<std::uint8_t>(clock.today.month);
  return hub;
}

const HubMember* FindMember(const HubState& hub, std::string_view address) {
  FtnAddress wanted;
  if (!ParseFtnAddress(address, wanted)) return nullptr;
  // hub.dat holds each address as canonical text.
  const FtnAddressText canonical = FormatFtnAddress(wanted);
  for (const HubMember& member : hub.Members) {
    if (member.Address.view() == canonical.view()) return &member;
  }
  return nullptr;
}

HubMember* FindMember(HubState& hub, std::string_view address) {
  return const_cast<HubMember*>(FindMember(static_cast<const HubState&>(hub), address));
}

bool AddMembers(HubState& hub, const LeagueConfig& config) {
  std::unordered_map<std::string_view, std::size_t> known;
  known.reserve(hub.Members.size());
  for (std::size_t i = 0; i < hub.Members.size(); ++i) known.emplace(hub.Members[i].Address.view(), i);
  bool added = false;
  for (int i = 0; i < config.MemberCount; ++i) {
    const FtnAddressText address = FormatFtnAddress(config.Members[i].Address);
    if (const auto found = known.find(address.view()); found != known.end()) {
      hub.Members[found->second].Board = config.Members[i].Board;
      continue;
    }
    HubMember fresh;
    fresh.Address = address.view();
    fresh.Board = config.Members[i].Board;
    hub.Members.push_back(std::move(fresh));
    added = true;
  }
  return added;
}

void EndSeason(HubState& hub, const HubClock& clock) {
  for (HubMember& member : hub.Members) {
    if (!member.Loaded) continue;  // its file is read as of the new season
    member.Previous = std::move(member.Current);
    member.Current.clear();
  }
  hub.PreviousSeason = hub.Season;
  hub.PreviousStart = hub.SeasonStart;
  hub.PreviousEnd = clock.now;
  ++hub.Season;
  hub.SeasonStart = clock.now;
  hub.SeasonYear = static_cast<std::uint16_t>(clock.today.year);
  hub.SeasonMonth = static_cast<std::uint8_t>(clock.today.month);
}

bool EndSeasonIfMonthPassed(HubState& hub, const LeagueConfig& config, const HubClock& clock) {
  if (config.Rule != SeasonRule::kMonthly) return false;
  // Only a month after the season's: a clock set back (after one that ran ahead ended a season)
  // would otherwise end the next season at once.
  if (clock.today.year * 12 + clock.today.month <= hub.SeasonYear * 12 + hub.SeasonMonth) return false;
  EndSeason(hub, clock);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Arrivals

namespace {

ArrivalVerdict Verdict(ArrivalOutcome outcome, const String& reason) {
  ArrivalVerdict verdict;
  verdict.Outcome = outcome;
  verdict.Reason = reason;
  return verdict;
}

// The member line of the packet's sender, nullptr with `reason` when the packet is not of this
// league, not from a member, not sealed under that member's secret or not of its board id.
const LeagueMemberLine* SenderLine(const LeagueConfig& config, std::span<const std::uint8_t> bytes,
                                   const BoardPacketHeader& header, String& reason) {
  if (!platform::SameIgnoringCase(header.Tag, config.Tag)) {
    reason = Said("league '", header.Tag, "' is not this league");
    return nullptr;
  }
  FtnAddress sender;
  const LeagueMemberLine* line = ParseFtnAddress(header.Sender, sender) ? MemberLine(config, sender) : nullptr;
  if (line == nullptr) {
    reason = Said("not a member: ", header.Sender);
    return nullptr;
  }
  const FtnAddressText member_address = FormatFtnAddress(line->Address);
  // Any member's mailer may bring a file claiming to be any member's: the MAC proves which.
  if (!LeaguePacketSealedBy(bytes, line->Secret)) {
    reason = Said("MAC does not match member ", member_address, "'s secret");
    return nullptr;
  }
  if (!platform::SameIgnoringCase(header.Board, line->Board)) {
    reason = Said("board id '", header.Board, "' does not match member ", member_address, "'s '", line->Board, "'");
    return nullptr;
  }
  return line;
}

// The season a packet counts in, as the hub sees it.
struct PacketSeason {
  // The hub lost its state and began again at season 1; a board counts a later season that
  // began before this hub did, which only an earlier hub can have told it: that is the league's
  // season, taken up once the packet is merged.
  bool taken = false;
  std::uint32_t now = 0;  // the current season, the packet's when taken
  std::int64_t start = 0;
  bool previous = false;  // the previous season, within the grace hours after its end
  String wrong;           // why the packet's season is none of these; empty when it is
  std::int64_t days = 0;  // how many days the season has had
};

PacketSeason SeasonOf(const HubState& hub, const LeagueConfig& config, const BoardPacketHeader& header,
                      const HubClock& clock) {
  PacketSeason season;
  season.now = hub.Season;
  season.start = hub.SeasonStart;
  season.taken = header.Season > hub.Season && hub.PreviousSeason == 0 && header.SeasonStart > 0 &&
                 header.SeasonStart <= hub.Begun;
  if (season.taken) {
    season.now = header.Season;
    season.start = header.SeasonStart;
  }
  season.previous = header.Season != 0 && header.Season != season.now && header.Season == hub.PreviousSeason &&
                    clock.now < hub.PreviousEnd + std::int64_t{config.GraceHours} * 3600;
  if (header.Season > season.now) {
    season.wrong = Said("season ", header.Season, " not begun");
  } else if (header.Season != 0 && header.Season != season.now && !season.previous) {
    season.wrong = Said("season ", header.Season, " ended");
  }
  season.days = std::max<std::int64_t>(0, season.previous ? (hub.PreviousEnd - hub.PreviousStart) / kSecondsPerDay
                                                          : (clock.now - season.start) / kSecondsPerDay);
  return season;
}

// The packet's players, each within the rules of a season of `days` days and listed once; false
// with `reason` at the first that is not.
bool PlayersWithinRules(const BoardPacket& packet, std::int64_t days, std::vector<HubPlayer>& players,
                        String& reason) {
  players.reserve(packet.Header.Count);
  std::unordered_set<std::string_view> names;
  names.reserve(packet.Header.Count);
  BoardPacketPlayers walk(packet);
  BoardPacketPlayer player;
  while (walk.Next(player)) {
    players.push_back({player.Name, player.Points, player.Turns});
    if (player.Points > kMostPointsPerTurn * player.Turns || player.Turns > days + kSpareTurns) {
      reason = Said("points beyond the rules: ", player.Name, " ", player.Points, " in ", player.Turns, " turns");
      return false;
    }
    // The views point into `players`, which was given its room first.
    if (!names.insert(players.back().Name.view()).second) {
      reason = Said("player ", player.Name, " listed twice");
      return false;
    }
  }
  return true;
}

// Whether the packet is news from the member's incarnation: false with `reason` for one of the
// current incarnation not above the last applied sequence, of a retired one, or of an unknown one
// that joined before the current one. An unknown one that joined later has re-joined: the current
// one is retired with what it sent (`rejoined`).
bool OfLiveIncarnation(HubMember& member, const BoardPacketHeader& header, bool& rejoined, String& reason) {
  rejoined = false;
  if (member.Incarnation == 0) return true;
  if (header.Incarnation == member.Incarnation) {
    if (header.Sequence > member.LastSequence) return true;
    reason = Said("duplicate or overtaken: sequence ", header.Sequence, ", ", member.LastSequence, " applied");
    return false;
  }
  const bool retired =
      std::find(member.Retired.begin(), member.Retired.end(), header.Incarnation) != member.Retired.end();
  if (retired || header.Joined <= member.Joined) {
    reason = "old incarnation";
    return false;
  }
  // The board joined again (its league files were made anew): what the old incarnation sent
  // no longer counts, and its packets still on the way are old from now on.
  member.Retired.push_back(member.Incarnation);
  if (member.Retired.size() > kMaxRetiredIncarnations) member.Retired.erase(member.Retired.begin());
  member.Current.clear();
  rejoined = true;
  return true;
}

// The packet's players become the member's of its season (absolute totals), and the hub takes up
// the league's season when the packet brought it.
void MergePacket(HubState& hub, HubMember& member, const BoardPacketHeader& header, const PacketSeason& season,
                 std::vector<HubPlayer>&& players, const HubClock& clock) {
  // Only a board that knew an earlier incarnation has a season begun before this one did, or a
  // later season than this one's first.
  const bool knew_earlier = season.taken || (header.SeasonStart > 0 && header.SeasonStart < hub.Begun);
  if (hub.Rebuilt == 0 && knew_earlier) hub.Rebuilt = clock.now;
  if (season.taken) {
    // The month is the hub's own, for the season's end: the hub begins again in the month it runs.
    hub.Season = season.now;
    hub.SeasonStart = season.start;
    hub.SeasonYear = static_cast<std::uint16_t>(clock.today.year);
    hub.SeasonMonth = static_cast<std::uint8_t>(clock.today.month);
  }
  member.Incarnation = header.Incarnation;
  member.Joined = header.Joined;
  member.LastSequence = header.Sequence;
  member.LastArrival = clock.now;
  (season.previous ? member.Previous : member.Current) = std::move(players);
  member.PlayersChanged = true;
}

// A target season ends when one of the member's players of this season reached the target.
bool TargetReached(const LeagueConfig& config, const HubMember& member) {
  if (config.Rule != SeasonRule::kTarget) return false;
  return std::any_of(member.Current.begin(), member.Current.end(),
                     [&](const HubPlayer& counted) { return counted.Points >= config.Target; });
}

}  // namespace

ArrivalVerdict TakeBoardPacket(HubState& hub, const LeagueConfig& config, std::span<const std::uint8_t> bytes,
                               const HubClock& clock) {
  if (bytes.size() > kMaxLeaguePacketBytes) {
    return Verdict(ArrivalOutcome::kBad, Said("too large: ", bytes.size(), " bytes"));
  }
  BoardPacket packet;
  DecodeReason decoded;
  if (!DecodeBoardPacket(bytes, packet, decoded)) return Verdict(ArrivalOutcome::kBad, decoded.view());
  const BoardPacketHeader& header = packet.Header;
  String reason;
  const LeagueMemberLine* line = SenderLine(config, bytes, header, reason);
  if (line == nullptr) return Verdict(ArrivalOutcome::kBad, reason);
  const FtnAddressText member_address = FormatFtnAddress(line->Address);
  if (FindMember(hub, member_address) == nullptr) AddMembers(hub, config);
  HubMember& member = *FindMember(hub, member_address);

  const PacketSeason season = SeasonOf(hub, config, header, clock);
  std::vector<HubPlayer> players;
  if (!PlayersWithinRules(packet, season.days, players, reason)) return Verdict(ArrivalOutcome::kBad, reason);
  // A member not heard of yet (a hub that began again) may be far into its sequence: only what
  // the hub knew of it bounds the next.
  const std::uint32_t last = header.Incarnation == member.Incarnation ? member.LastSequence : 0;
  if (member.Incarnation != 0 && std::uint64_t{header.Sequence} > std::uint64_t{last} + kMostSequencesAhead) {
    return Verdict(ArrivalOutcome::kBad, Said("sequence ", header.Sequence, " far ahead of ", last));
  }
  if (!season.wrong.empty()) return Verdict(ArrivalOutcome::kBad, season.wrong);
  bool rejoined = false;
  if (!OfLiveIncarnation(member, header, rejoined, reason)) return Verdict(ArrivalOutcome::kDropped, reason);

  MergePacket(hub, member, header, season, std::move(players), clock);
  ArrivalVerdict verdict = Verdict(
      ArrivalOutcome::kApplied,
      Said(rejoined ? "re-joined, " : "", season.taken ? "the league's season taken up, " : "", "season ",
           season.previous ? hub.PreviousSeason : hub.Season, ", ", header.Count, " players"));
  if (!season.previous && TargetReached(config, member)) {
    EndSeason(hub, clock);
    verdict.SeasonEnded = true;
  }
  return verdict;
}

// ---------------------------------------------------------------------------------------------
// The snapshot

std::unique_ptr<LeagueView> BuildLeagueView(const HubState& hub, const LeagueConfig& config) {
  auto view = std::make_unique<LeagueView>();
  view->Tag = config.Tag;
  view->Name = config.Name;
  view->HubAddress = FormatFtnAddress(config.Address).view();
  view->HubIncarnation = hub.Incarnation;
  view->HubBegun = hub.Begun;
  view->HubSequence = hub.HubSequence;
  view->Season = hub.Season;
  view->SeasonStart = hub.SeasonStart;
  view->Rule = config.Rule;
  view->Target = config.Rule == SeasonRule::kTarget ? config.Target : 0;
  view->MemberCount = config.MemberCount;
  const std::vector<std::size_t> entries = EntriesOfLines(hub, config);
  for (int i = 0; i < config.MemberCount; ++i) {
    const LeagueMemberLine& line = config.Members[i];
    LeagueMember& shown = view->Members[i];
    shown.Address = FormatFtnAddress(line.Address).view();
    shown.Board = line.Board;
    shown.BoardName = line.Name;
    if (const std::size_t entry = entries[static_cast<std::size_t>(i)]; entry != kNoEntry) {
      const HubMember* member = &hub.Members[entry];
      shown.LastSequence = member->LastSequence;
      shown.LastArrival = member->LastArrival;
    }
  }
  const std::vector<LeagueStanding> standings = Standings(hub, entries, false);
  view->StandingCount = static_cast<int>(std::min<std::size_t>(standings.size(), kMaxLeagueStandings));
  std::copy_n(standings.begin(), view->StandingCount, view->Standings);
  const std::vector<LeagueStanding> previous = Standings(hub, entries, true);
  if (hub.PreviousSeason != 0 && !previous.empty()) {
    view->LastWinner.Season = hub.PreviousSeason;
    view->LastWinner.Name = previous.front().Name;
    view->LastWinner.Board = config.Members[previous.front().Member].Board;
    view->LastWinner.Points = previous.front().Points;
  }
  return view;
}

bool SnapshotDue(const HubMember& member, std::uint32_t hub_sequence, std::int32_t interval_minutes,
                 std::int64_t now, std::int64_t rebuilt) {
  if (member.QueuedHubSequence == hub_sequence) return false;
  const std::int64_t period = std::int64_t{interval_minutes} * 60;
  if (period == 0 || member.QueuedAt == 0 || now < member.QueuedAt) return true;
  if (rebuilt != 0 && now >= rebuilt && now - rebuilt < period) return true;
  const std::int64_t phase = Crc32(member.Address.view()) % period;
  // The number of the member's period that holds a moment.
  const auto period_of = [&](std::int64_t moment) {
    const std::int64_t shifted = moment - phase;
    return shifted >= 0 ? shifted / period : (shifted - period + 1) / period;
  };
  return period_of(now) != period_of(member.QueuedAt);
}
