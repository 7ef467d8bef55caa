#include "game/league/hub_league.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "game/league/board_side.h"
#include "game/league/board_toss.h"
#include "game/league/crc32.h"
#include "game/league/ftn_address.h"
#include "game/league/league_files.h"
#include "game/league/league_text.h"
#include "game/league/mailer_inbound.h"
#include "game/league/mailer_outbound.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_system.h"
#include "platform/text/upper_case.h"

namespace {

constexpr std::string_view kHubMagic = "QLHD";
constexpr std::uint8_t kHubVersion = 2;
constexpr std::uint8_t kHubVersionInlinePlayers = 1;
constexpr std::string_view kPlayersMagic = "QLHP";
constexpr std::uint8_t kPlayersVersion = 1;
constexpr std::int64_t kSecondsPerDay = 86400;

// The bytes a String8 of `text` takes.
std::size_t String8Size(std::string_view text) { return 1 + text.size(); }

// Must match WritePlayers byte for byte: 4 for the count, then for each player the name with its
// length byte, 4 for the points and 2 for the turns. A single player with a five-letter name makes
// 4 + 6 + 4 + 2 = 16.
std::size_t PlayersSize(const std::vector<HubPlayer>& players) {
  std::size_t size = 4;
  for (const HubPlayer& player : players) size += String8Size(player.Name) + 4 + 2;
  return size;
}

void WritePlayers(ByteWriter& writer, const std::vector<HubPlayer>& players) {
  writer.U32(static_cast<std::uint32_t>(players.size()));
  for (const HubPlayer& player : players) {
    writer.String8(player.Name);
    writer.I32(player.Points);
    writer.I16(player.Turns);
  }
}

void ReadPlayers(ByteReader& reader, std::vector<HubPlayer>& players) {
  const std::uint32_t count = reader.U32();
  // Each player takes at least 7 bytes: a count beyond what is left is damage, not a reason to
  // reserve room.
  if (reader.ok() && count > reader.left() / 7) reader.Fail("player count ", count, " beyond the file");
  players.clear();
  // After a failure nothing is reserved and the loop below does not start, so the caller gets an
  // empty list and finds the reason in the reader.
  players.reserve(reader.ok() ? count : 0);
  for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
    HubPlayer player;
    player.Name = reader.String8<25>("a name");
    player.Points = reader.I32();
    player.Turns = reader.I16();
    players.push_back(player);
  }
}

// Opens the file with records of one byte, so the record count is the size in bytes. A file that
// yields fewer bytes than it announced counts as kDosReadPastEnd. The file is closed after a
// failed read too, and the read's error wins over the one from closing.
int ReadAllBytes(std::string_view name, std::vector<std::uint8_t>& bytes) {
  platform::RecordFile file;
  int error = file.Open(name, 1, platform::RecordFile::Mode::kRead);
  if (error != platform::kDosOk) return error;
  bytes.resize(static_cast<std::size_t>(file.RecordCount()));
  std::int32_t got = 0;
  error = file.ReadRecords(bytes.data(), static_cast<std::int32_t>(bytes.size()), got);
  if (error == platform::kDosOk && static_cast<std::size_t>(got) != bytes.size()) error = platform::kDosReadPastEnd;
  const int closed = file.Close();
  return error != platform::kDosOk ? error : closed;
}

String WorkName(std::string_view work_name) {
  String name = kWorkFolder;
  name.Append('/');
  name.Append(work_name);
  return name;
}

// Searches the configuration, not the hub's state: a board taken out of league.cfg is no longer
// found here even though the state still holds it. The pointer is into `config` and lives as long
// as that does.
const LeagueMemberLine* MemberLine(const LeagueConfig& config, const FtnAddress& address) {
  for (int i = 0; i < config.MemberCount; ++i) {
    if (SameFtnAddress(config.Members[i].Address, address)) return &config.Members[i];
  }
  return nullptr;
}

// By points, highest first; then fewer turns, then the member's place and the name, so that
// every run orders the same standings the same way.
bool Ahead(const LeagueStanding& a, const LeagueStanding& b) {
  // Each test decides only when the values differ, which keeps this a strict order as std::sort
  // demands. The last two settle the rest: TakeBoardPacket refuses a packet that lists a name
  // twice, so one member has no two entries with the same name.
  if (a.Points != b.Points) return a.Points > b.Points;
  if (a.Turns != b.Turns) return a.Turns < b.Turns;
  if (a.Member != b.Member) return a.Member < b.Member;
  return a.Name.view() < b.Name.view();
}

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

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

// ---------------------------------------------------------------------------------------------
// hub.dat and the players files

namespace {

// The CRC-32 that ends `bytes` matches what comes before it.
bool CrcMatches(std::span<const std::uint8_t> bytes) {
  const std::size_t body = bytes.size() - 4;
  const std::uint32_t stored = static_cast<std::uint32_t>(bytes[body]) | static_cast<std::uint32_t>(bytes[body + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes[body + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes[body + 3]) << 24;
  return Crc32(bytes.first(body)) == stored;
}

// Checks the magic and the CRC: false with `reason` ("not a ...", "bad CRC").
bool WholeFile(std::span<const std::uint8_t> bytes, std::string_view magic, const char* what, DecodeReason& reason) {
  if (bytes.size() < magic.size() + 1 + 4 ||
      std::string_view(reinterpret_cast<const char*>(bytes.data()), magic.size()) != magic) {
    reason = what;
    return false;
  }
  if (!CrcMatches(bytes)) {
    reason = "bad CRC";
    return false;
  }
  return true;
}

// "0000002a.dat": the name of a players file in its folder.
FixedString<12> PlayersFileLeaf(std::uint32_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "%08x.dat", static_cast<unsigned>(number));
  return FixedString<12>(std::string_view(name));
}

String PlayersFileName(std::uint32_t number) {
  String path = kPlayersFolder;
  path.Append('/');
  path.Append(PlayersFileLeaf(number).view());
  return path;
}

}  // namespace

std::vector<std::uint8_t> EncodeHubState(const HubState& hub) {
  std::size_t size = kHubMagic.size() + 1 + 8 + 8 + 8 + 4 + (4 + 8 + 2 + 1) + (4 + 8 + 8) + 4 + 2 + 4;
  for (const HubMember& member : hub.Members) {
    size += String8Size(member.Address) + String8Size(member.Board) + 8 + 8 + 1 + 8 * member.Retired.size() + 4 +
            8 + 4 + 8 + 4 + 4;
  }
  std::vector<std::uint8_t> bytes(size);
  ByteWriter writer(bytes);
  writer.Bytes(kHubMagic);
  writer.U8(kHubVersion);
  writer.U64(hub.Incarnation);
  writer.I64(hub.Begun);
  writer.I64(hub.Rebuilt);
  writer.U32(hub.HubSequence);
  writer.U32(hub.Season);
  writer.I64(hub.SeasonStart);
  writer.U16(hub.SeasonYear);
  writer.U8(hub.SeasonMonth);
  writer.U32(hub.PreviousSeason);
  writer.I64(hub.PreviousStart);
  writer.I64(hub.PreviousEnd);
  writer.U32(hub.NextPlayersFile);
  writer.U16(static_cast<std::uint16_t>(hub.Members.size()));
  for (const HubMember& member : hub.Members) {
    writer.String8(member.Address);
    writer.String8(member.Board);
    writer.U64(member.Incarnation);
    writer.I64(member.Joined);
    writer.U8(static_cast<std::uint8_t>(member.Retired.size()));
    for (std::uint64_t retired : member.Retired) writer.U64(retired);
    writer.U32(member.LastSequence);
    writer.I64(member.LastArrival);
    writer.U32(member.QueuedHubSequence);
    writer.I64(member.QueuedAt);
    writer.U32(member.PlayersFile);
    writer.U32(member.PlayersSeason);
  }
  writer.Crc();
  bytes.resize(writer.size());
  return bytes;
}

bool DecodeHubState(std::span<const std::uint8_t> bytes, HubState& hub, DecodeReason& reason) {
  if (!WholeFile(bytes, kHubMagic, "not a hub's state", reason)) return false;
  ByteReader reader(bytes.first(bytes.size() - 4));
  reader.U32();  // the magic, checked above
  const std::uint8_t version = reader.U8();
  if (version != kHubVersion && version != kHubVersionInlinePlayers) reader.Fail("a version not known");
  const bool inline_players = version == kHubVersionInlinePlayers;
  hub = HubState{};
  if (version == kHubVersion) {
    hub.Incarnation = reader.U64();
    hub.Begun = reader.I64();
    hub.Rebuilt = reader.I64();
  }
  hub.HubSequence = reader.U32();
  hub.Season = reader.U32();
  hub.SeasonStart = reader.I64();
  hub.SeasonYear = reader.U16();
  hub.SeasonMonth = reader.U8();
  hub.PreviousSeason = reader.U32();
  hub.PreviousStart = reader.I64();
  hub.PreviousEnd = reader.I64();
  if (!inline_players) hub.NextPlayersFile = reader.U32();
  const std::uint16_t members = reader.U16();
  for (std::uint16_t i = 0; i < members && reader.ok(); ++i) {
    HubMember member;
    member.Address = reader.String8<40>("an address");
    member.Board = reader.String8<8>("a board id");
    member.Incarnation = reader.U64();
    member.Joined = reader.I64();
    const std::uint8_t retired = reader.U8();
    for (std::uint8_t r = 0; r < retired && reader.ok(); ++r) member.Retired.push_back(reader.U64());
    member.LastSequence = reader.U32();
    member.LastArrival = reader.I64();
    member.QueuedHubSequence = reader.U32();
    if (inline_players) {
      ReadPlayers(reader, member.Current);
      ReadPlayers(reader, member.Previous);
      // Written to a players file of its own by the next save.
      member.PlayersChanged = !member.Current.empty() || !member.Previous.empty();
    } else {
      member.QueuedAt = reader.I64();
      member.PlayersFile = reader.U32();
      member.PlayersSeason = reader.U32();
      member.Loaded = member.PlayersFile == 0;
    }
    hub.Members.push_back(std::move(member));
  }
  if (reader.ok() && reader.left() != 0) reader.Fail("bytes after the end");
  if (!reader.ok()) {
    reason = reader.reason();
    return false;
  }
  return true;
}

std::vector<std::uint8_t> EncodeMemberPlayers(const HubMember& member) {
  std::vector<std::uint8_t> bytes(kPlayersMagic.size() + 1 + String8Size(member.Address) + PlayersSize(member.Current) +
                                  PlayersSize(member.Previous) + 4);
  ByteWriter writer(bytes);
  writer.Bytes(kPlayersMagic);
  writer.U8(kPlayersVersion);
  writer.String8(member.Address);
  WritePlayers(writer, member.Current);
  WritePlayers(writer, member.Previous);
  writer.Crc();
  return bytes;
}

bool DecodeMemberPlayers(std::span<const std::uint8_t> bytes, std::uint32_t season, HubMember& member,
                         DecodeReason& reason) {
  if (!WholeFile(bytes, kPlayersMagic, "not a players file", reason)) return false;
  ByteReader reader(bytes.first(bytes.size() - 4));
  reader.U32();  // the magic, checked above
  if (reader.U8() != kPlayersVersion) reader.Fail("a version not known");
  if (reader.ok() && reader.String8() != member.Address.view()) reader.Fail("another member's players");
  std::vector<HubPlayer> current;
  std::vector<HubPlayer> previous;
  ReadPlayers(reader, current);
  ReadPlayers(reader, previous);
  if (reader.ok() && reader.left() != 0) reader.Fail("bytes after the end");
  if (reader.ok() && member.PlayersSeason > season) reader.Fail("players of a season not begun");
  if (!reader.ok()) {
    reason = reader.reason();
    return false;
  }
  // The seasons that ended since the file was written moved its players back.
  member.Current.clear();
  member.Previous.clear();
  if (member.PlayersSeason == season) {
    member.Current = std::move(current);
    member.Previous = std::move(previous);
  } else if (member.PlayersSeason + 1 == season) {
    member.Previous = std::move(current);
  }
  member.Loaded = true;
  return true;
}

bool LoadMemberPlayers(const GameFiles& files, const HubState& hub, HubMember& member, std::string& message) {
  if (member.Loaded) return true;
  std::vector<std::uint8_t> bytes;
  const String name = PlayersFileName(member.PlayersFile);
  const int error = ReadAllBytes(files.Path(name), bytes);
  if (error != platform::kDosOk) {
    message = FileFailureText(error).view();
    return false;
  }
  DecodeReason reason;
  if (!DecodeMemberPlayers(bytes, hub.Season, member, reason)) {
    message = std::string(name.view()) + ": " + std::string(reason.view());
    return false;
  }
  return true;
}

namespace {

bool LoadAllPlayers(const GameFiles& files, HubState& hub, std::string& message) {
  for (HubMember& member : hub.Members) {
    if (!LoadMemberPlayers(files, hub, member, message)) return false;
  }
  return true;
}

bool ReadHubRecords(const GameFiles& files, HubState& hub, std::string& message) {
  message.clear();
  std::vector<std::uint8_t> bytes;
  const int error = ReadAllBytes(files.Path(kHubStateFile), bytes);
  if (error == platform::kDosFileNotFound) return false;
  if (error != platform::kDosOk) {
    message = FileFailureText(error).view();
    return false;
  }
  DecodeReason reason;
  if (!DecodeHubState(bytes, hub, reason)) {
    message = std::string(kHubStateFile) + ": " + std::string(reason.view());
    return false;
  }
  return true;
}

}  // namespace

bool ReadHubState(const GameFiles& files, HubState& hub, std::string& message) {
  return ReadHubRecords(files, hub, message) && LoadAllPlayers(files, hub, message);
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
  // Casting const away is allowed because the caller's `hub` is not const; the search itself
  // exists only once.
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

ArrivalVerdict TakeBoardPacket(HubState& hub, const LeagueConfig& config, std::span<const std::uint8_t> bytes,
                               const HubClock& clock) {
  ArrivalVerdict verdict;
  const auto bad = [&verdict](const String& reason) {
    verdict.Outcome = ArrivalOutcome::kBad;
    verdict.Reason = reason;
    return verdict;
  };
  const auto dropped = [&verdict](const String& reason) {
    verdict.Outcome = ArrivalOutcome::kDropped;
    verdict.Reason = reason;
    return verdict;
  };
  if (bytes.size() > kMaxLeaguePacketBytes) return bad(Said("too large: ", bytes.size(), " bytes"));
  BoardPacket packet;
  DecodeReason reason;
  if (!DecodeBoardPacket(bytes, packet, reason)) return bad(reason.view());
  const BoardPacketHeader& header = packet.Header;
  if (!platform::SameIgnoringCase(header.Tag, config.Tag)) {
    return bad(Said("league '", header.Tag, "' is not this league"));
  }
  FtnAddress sender;
  const LeagueMemberLine* line = ParseFtnAddress(header.Sender, sender) ? MemberLine(config, sender) : nullptr;
  if (line == nullptr) return bad(Said("not a member: ", header.Sender));
  const FtnAddressText member_address = FormatFtnAddress(line->Address);
  // Any member's mailer may bring a file claiming to be any member's: the MAC proves which.
  if (!LeaguePacketSealedBy(bytes, line->Secret)) return bad(Said("MAC does not match member ", member_address, "'s secret"));
  if (!platform::SameIgnoringCase(header.Board, line->Board)) {
    return bad(Said("board id '", header.Board, "' does not match member ", member_address, "'s '", line->Board, "'"));
  }
  if (FindMember(hub, member_address) == nullptr) AddMembers(hub, config);
  HubMember& member = *FindMember(hub, member_address);

  // The hub lost its state and began again at season 1; a board counts a later season that
  // began before this hub did, which only an earlier hub can have told it: that is the league's
  // season, taken up once the packet is merged.
  std::uint32_t season_now = hub.Season;
  std::int64_t season_start = hub.SeasonStart;
  const bool season_taken = header.Season > hub.Season && hub.PreviousSeason == 0 && header.SeasonStart > 0 &&
                            header.SeasonStart <= hub.Begun;
  if (season_taken) {
    season_now = header.Season;
    season_start = header.SeasonStart;
  }
  // The season it counts in, and how many days that season has had.
  const bool previous = header.Season != 0 && header.Season != season_now && header.Season == hub.PreviousSeason &&
                        clock.now < hub.PreviousEnd + std::int64_t{config.GraceHours} * 3600;
  String season_wrong;
  if (header.Season > season_now) {
    season_wrong = Said("season ", header.Season, " not begun");
  } else if (header.Season != 0 && header.Season != season_now && !previous) {
    season_wrong = Said("season ", header.Season, " ended");
  }
  const std::int64_t days =
      std::max<std::int64_t>(0, previous ? (hub.PreviousEnd - hub.PreviousStart) / kSecondsPerDay
                                         : (clock.now - season_start) / kSecondsPerDay);

  std::vector<HubPlayer> players;
  players.reserve(header.Count);
  std::unordered_set<std::string_view> names;
  names.reserve(header.Count);
  BoardPacketPlayers walk(packet);
  BoardPacketPlayer player;
  while (walk.Next(player)) {
    players.push_back({player.Name, player.Points, player.Turns});
    if (player.Points > kMostPointsPerTurn * player.Turns || player.Turns > days + kSpareTurns) {
      return bad(Said("points beyond the rules: ", player.Name, " ", player.Points, " in ", player.Turns, " turns"));
    }
    // The views point into `players`, which was given its room first.
    if (!names.insert(players.back().Name.view()).second) return bad(Said("player ", player.Name, " listed twice"));
  }
  // A member not heard of yet (a hub that began again) may be far into its sequence: only what
  // the hub knew of it bounds the next.
  const std::uint32_t last = header.Incarnation == member.Incarnation ? member.LastSequence : 0;
  if (member.Incarnation != 0 && std::uint64_t{header.Sequence} > std::uint64_t{last} + kMostSequencesAhead) {
    return bad(Said("sequence ", header.Sequence, " far ahead of ", last));
  }
  if (!season_wrong.empty()) return bad(season_wrong);

  bool rejoined = false;
  if (member.Incarnation != 0 && header.Incarnation == member.Incarnation) {
    if (header.Sequence <= member.LastSequence) {
      return dropped(Said("duplicate or overtaken: sequence ", header.Sequence, ", ", member.LastSequence, " applied"));
    }
  } else if (member.Incarnation != 0) {
    const bool retired =
        std::find(member.Retired.begin(), member.Retired.end(), header.Incarnation) != member.Retired.end();
    if (retired || header.Joined <= member.Joined) return dropped(Said("old incarnation"));
    // The board joined again (its league files were made anew): what the old incarnation sent
    // no longer counts, and its packets still on the way are old from now on.
    member.Retired.push_back(member.Incarnation);
    if (member.Retired.size() > kMaxRetiredIncarnations) member.Retired.erase(member.Retired.begin());
    member.Current.clear();
    rejoined = true;
  }
  // Only a board that knew an earlier incarnation has a season begun before this one did, or a
  // later season than this one's first.
  const bool knew_earlier = season_taken || (header.SeasonStart > 0 && header.SeasonStart < hub.Begun);
  if (hub.Rebuilt == 0 && knew_earlier) hub.Rebuilt = clock.now;
  if (season_taken) {
    // The month is the hub's own, for the season's end: the hub begins again in the month it runs.
    hub.Season = season_now;
    hub.SeasonStart = season_start;
    hub.SeasonYear = static_cast<std::uint16_t>(clock.today.year);
    hub.SeasonMonth = static_cast<std::uint8_t>(clock.today.month);
  }
  member.Incarnation = header.Incarnation;
  member.Joined = header.Joined;
  member.LastSequence = header.Sequence;
  member.LastArrival = clock.now;
  const std::uint32_t season = previous ? hub.PreviousSeason : hub.Season;
  (previous ? member.Previous : member.Current) = std::move(players);
  member.PlayersChanged = true;
  verdict.Outcome = ArrivalOutcome::kApplied;
  verdict.Reason = Said(rejoined ? "re-joined, " : "", season_taken ? "the league's season taken up, " : "", "season ",
                        season, ", ", header.Count, " players");
  if (!previous && config.Rule == SeasonRule::kTarget) {
    for (const HubPlayer& counted : member.Current) {
      if (counted.Points >= config.Target) {
        EndSeason(hub, clock);
        verdict.SeasonEnded = true;
        break;
      }
    }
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

// ---------------------------------------------------------------------------------------------
// The run

namespace {

struct Arrival {
  std::string work_name;
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  bool too_large = false;
  std::string_view not_a_file;  // the reason it is put aside unread
  std::uint32_t sequence = 0;  // for the order they are taken in
  FixedString<40> sender;      // whose players are read before it is taken
};

struct ClaimRun {
  const GameFiles* files;
  std::vector<Arrival> arrivals;
  std::string failure;  // the first read that failed: the file stays in work/ for the next run
};

void VisitPacket(void* context, std::string_view work_name) {
  ClaimRun& run = *static_cast<ClaimRun*>(context);
  Arrival arrival;
  arrival.work_name = work_name;
  arrival.not_a_file = NotAFileReason(*run.files, work_name);
  if (!arrival.not_a_file.empty()) {
    run.arrivals.push_back(std::move(arrival));
    return;
  }
  const String name = run.files->Path(WorkName(work_name));
  // The size first: a file far beyond any packet is put aside unread.
  platform::RecordFile file;
  int error = file.Open(name, 1, platform::RecordFile::Mode::kRead);
  if (error == platform::kDosOk) {
    arrival.size = static_cast<std::size_t>(file.RecordCount());
    file.Close();
    arrival.too_large = arrival.size > kMaxLeaguePacketBytes;
    if (!arrival.too_large) error = ReadAllBytes(name, arrival.bytes);
  }
  if (error != platform::kDosOk) {
    if (run.failure.empty()) run.failure = FileFailureText(error).view();
    return;
  }
  BoardPacket packet;
  DecodeReason reason;
  if (!arrival.too_large && DecodeBoardPacket(arrival.bytes, packet, reason)) {
    arrival.sequence = packet.Header.Sequence;
    arrival.sender = packet.Header.Sender;
  }
  run.arrivals.push_back(std::move(arrival));
}

void Log(const GameFiles& files, const std::string& text) { LeagueLog(files, text); }

std::string Text(const String& text) { return std::string(text.view()); }

std::string Hex16(std::uint64_t value) {
  String text;
  AppendHex(text, value, 16);
  return Text(text);
}

// The hub's own board (its address among the members): counted from user.dat, and its packet
// merged directly when it holds anything the hub has not merged yet.
bool TakeOwnBoard(const GameFiles& files, const LeagueConfig& config, HubState& hub, BoardState& own,
                  const HubClock& clock, HubRunReport& report, bool& changed, std::string& message) {
  String text;
  if (!PrepareBoard(files, own, text)) {
    message = Text(text);
    return false;
  }
  bool counted = false;
  const int error = RecountBoardTotals(files, counted);
  if (error != platform::kDosOk) {
    message = Text(FileFailureText(error));
    return false;
  }
  BuiltPacket next;
  if (!ComposeBoardPacket(files, config, own, own.Sequence + 1, next, text)) {
    message = Text(text);
    return false;
  }
  if (HubMember* member = FindMember(hub, FormatFtnAddress(config.Address));
      member != nullptr && !LoadMemberPlayers(files, hub, *member, message)) {
    return false;
  }
  // Only a packet with news takes a sequence number: the same players again would only make a
  // new snapshot of the same league at every run.
  HubState trial = hub;
  if (TakeBoardPacket(trial, config, next.Bytes, clock).Outcome == ArrivalOutcome::kApplied) {
    const HubMember* before = FindMember(hub, FormatFtnAddress(config.Address));
    const HubMember* after = FindMember(trial, FormatFtnAddress(config.Address));
    if (before != nullptr && after != nullptr && before->Current == after->Current &&
        before->Previous == after->Previous && before->Incarnation == after->Incarnation) {
      return true;
    }
  }
  if (!BuildBoardPacket(files, config, own, next, text)) {
    message = Text(text);
    return false;
  }
  const ArrivalVerdict verdict = TakeBoardPacket(hub, config, next.Bytes, clock);
  const std::string what = "own packet " + std::to_string(own.Sequence);
  switch (verdict.Outcome) {
    case ArrivalOutcome::kApplied:
      ++report.Applied;
      changed = true;
      Log(files, what + " applied: " + Text(verdict.Reason));
      break;
    case ArrivalOutcome::kDropped:
      ++report.Dropped;
      Log(files, what + " dropped: " + Text(verdict.Reason));
      break;
    case ArrivalOutcome::kBad:
      ++report.Bad;
      Log(files, what + " refused: " + Text(verdict.Reason));
      break;
  }
  if (verdict.SeasonEnded) Log(files, "season " + std::to_string(hub.PreviousSeason) + " ended: the target was reached");
  // The hub has taken it: for the board, it is queued.
  own.Queued = own.Sequence;
  const int written = WriteBoardState(files, own);
  if (written != platform::kDosOk) {
    message = Text(FileFailureText(written));
    return false;
  }
  return true;
}

// Queues (or places) the snapshot for one member. True when it reached the mailer.
bool SendSnapshot(const LeagueConfig& config, const LeagueMemberLine& line, std::uint32_t hub_sequence,
                  std::span<const std::uint8_t> bytes, MailResult& result) {
  const FtnAddressText hub_address = FormatFtnAddress(config.Address);
  const FtnAddressText member_address = FormatFtnAddress(line.Address);
  const WireName name = SnapshotName(config.Tag, hub_address, member_address, hub_sequence);
  const Superseded older = SupersededByExtension(".qls");
  if (!config.Filebox.empty()) {
    HostPath folder(config.Filebox.view());
    folder.Join(FileboxFolderName(line.Address));
    result = PlaceInFilebox(folder.view(), name, bytes, older);
    return result.ok();
  }
  result = WriteFileSafely(config.Spool, name, bytes);
  if (!result.ok()) return false;
  const AddressOutbound outbound = OutboundFor(config, line.Address);
  result = QueueInFlowFile({outbound.Folder.view(), line.Address, config.FlowFlavour, outbound.ZoneFolder},
                           config.Spool, name, older);
  if (result.status == MailStatus::kBusy) {
    // Unlisted, it would wait in the spool for nobody: the next run writes it again.
    HostPath path(config.Spool.view());
    path.Join(name);
    platform::DeleteDosFile(path.view());
  }
  return result.ok();
}

// The snapshots in the spool that a member's flow file lists (in any flavour), by name.
void ListedSnapshots(const LeagueConfig& config, std::set<std::string>& listed) {
  std::string_view spool = config.Spool.view();
  while (spool.size() > 1 && spool.back() == '/') spool.remove_suffix(1);
  for (int i = 0; i < config.MemberCount; ++i) {
    for (Flavour flavour : {Flavour::kCrash, Flavour::kNormal, Flavour::kHold, Flavour::kDirect}) {
      platform::TextFile flow;
      const HostPath outbound = OutboundFor(config, config.Members[i].Address).Folder;
      if (flow.OpenRead(FlowFilePath(outbound.view(), config.Members[i].Address, flavour).view()) != platform::kDosOk) {
        continue;
      }
      while (!flow.Eof()) {
        String line;
        if (flow.ReadLine(line) != platform::kDosOk) break;
        std::string_view path = line.view();
        while (!path.empty() && (path[0] == '^' || path[0] == '#' || path[0] == '~')) path.remove_prefix(1);
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos && path.substr(0, slash) == spool) listed.emplace(path.substr(slash + 1));
      }
    }
  }
}

// Snapshots of ours in the spool that no flow file lists and none is to list: what a run killed
// between writing one and listing it left behind.
void RemoveUnlistedSnapshots(const LeagueConfig& config, const HubState& hub) {
  std::set<std::string> keep;
  ListedSnapshots(config, keep);
  const FtnAddressText hub_address = FormatFtnAddress(config.Address);
  for (int i = 0; i < config.MemberCount; ++i) {
    // The current sequence is kept for each member whether listed or not: its listing may just
    // have failed.
    keep.emplace(SnapshotName(config.Tag, hub_address, FormatFtnAddress(config.Members[i].Address), hub.HubSequence)
                     .view());
  }
  // The set reaches the test through the context pointer, so `keep` must outlive the
  // RemoveSuperseded call. Names that are not snapshots are left alone, whoever put them into the
  // spool.
  const Superseded unlisted{[](const void* context, std::string_view name) {
                              const auto& kept = *static_cast<const std::set<std::string>*>(context);
                              return ClassifyArrival(name) == ArrivalKind::kSnapshot && !kept.contains(std::string(name));
                            },
                            &keep};
  RemoveSuperseded(config.Spool, "", unlisted);
}

// Whether the spool may hold a snapshot of ours that RemoveUnlistedSnapshots would delete: one
// that is neither the one hub.dat says a member was last queued nor one of the current hub
// sequence, or a temporary. One listing of the spool tells, so that the flow files are read only
// then. (A member's last queued snapshot is in its flow file until the mailer sends it and
// deletes both.)
bool SpoolMayHoldUnlisted(const LeagueConfig& config, const HubState& hub) {
  struct Listing {
    std::unordered_set<std::string> expected;
    bool unlisted = false;
  } listing;
  const FtnAddressText hub_address = FormatFtnAddress(config.Address);
  const std::vector<std::size_t> entries = EntriesOfLines(hub, config);
  for (int i = 0; i < config.MemberCount; ++i) {
    const FtnAddressText member = FormatFtnAddress(config.Members[i].Address);
    listing.expected.emplace(SnapshotName(config.Tag, hub_address, member, hub.HubSequence).view());
    const std::size_t entry = entries[static_cast<std::size_t>(i)];
    if (entry == kNoEntry) continue;
    listing.expected.emplace(SnapshotName(config.Tag, hub_address, member, hub.Members[entry].QueuedHubSequence).view());
  }
  HostPath spool(config.Spool.view());
  const bool listed = platform::Files().ListDirectory(
      spool.c_str(),
      [](void* context, const char* entry) {
        Listing& listing = *static_cast<Listing*>(context);
        std::string_view name = entry;
        const bool temporary = name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
        if (temporary) name = name.substr(1, name.size() - 5);
        if (ClassifyArrival(name) != ArrivalKind::kSnapshot) return;
        if (temporary || !listing.expected.contains(std::string(name))) listing.unlisted = true;
      },
      &listing);
  return !listed || listing.unlisted;
}

// Deletes the players files that hub.dat does not name: those a save was cut off before deleting.
void SweepPlayersFiles(const GameFiles& files, const HubState& hub) {
  HostPath folder;
  if (!LeagueHostPath(files, kPlayersFolder, folder)) return;
  struct Sweep {
    std::unordered_set<std::string> named;
    std::vector<std::string> unnamed;
  } sweep;
  for (const HubMember& member : hub.Members) {
    if (member.PlayersFile != 0) sweep.named.emplace(PlayersFileLeaf(member.PlayersFile).view());
  }
  platform::Files().ListDirectory(
      folder.c_str(),
      [](void* context, const char* entry) {
        Sweep& sweep = *static_cast<Sweep*>(context);
        const std::string_view name = entry;
        if (name.size() == 12 && name.ends_with(".dat") && !sweep.named.contains(std::string(name))) {
          sweep.unnamed.emplace_back(name);
        }
      },
      &sweep);
  for (const std::string& name : sweep.unnamed) {
    HostPath path(folder.view());
    path.Join(name);
    platform::Files().Remove(path.c_str());
  }
}

// A players file's host path in `folder` (the players folder's).
HostPath PlayersFilePath(const HostPath& folder, std::uint32_t number) {
  HostPath path(folder.view());
  path.Join(PlayersFileLeaf(number).view());
  return path;
}

// Writes a players file under its new number: no temporary, since hub.dat names it only once it
// is whole on the disk (a file of a number that hub.dat never named is what a cut-off run left).
// By its host path: a DOS name of a new file would have the folder of every member's file read.
int WritePlayersFile(const HostPath& path, std::span<const std::uint8_t> bytes) {
  platform::FileSystem& host = platform::Files();
  int handle = -1;
  int error = host.Open(path.c_str(), platform::OpenMode::kCreate, handle);
  if (error == platform::kDosOk) error = host.Write(handle, 0, bytes.data(), bytes.size());
  if (handle >= 0) {
    const int closed = host.Close(handle);
    if (error == platform::kDosOk) error = closed;
  }
  return error == platform::kDosOk ? error : platform::NoteFileFailure(error, "Writing %s failed.", path.view());
}

// Brings a players file written by WritePlayersFile to the disk. The files of a save are all
// written first and synced after: the file system commits most of them at the first sync.
int SyncPlayersFile(const HostPath& path) {
  platform::FileSystem& host = platform::Files();
  int handle = -1;
  int error = host.Open(path.c_str(), platform::OpenMode::kRead, handle);
  if (error == platform::kDosOk) error = host.Sync(handle);
  if (handle >= 0) {
    const int closed = host.Close(handle);
    if (error == platform::kDosOk) error = closed;
  }
  return error == platform::kDosOk ? error : platform::NoteFileFailure(error, "Writing %s failed.", path.view());
}

// Writes the players that changed, each to a new players file, then hub.dat naming them; then
// deletes the files they replace.
bool SaveHub(const GameFiles& files, HubState& hub, std::string& message) {
  const auto failed = [&](int error) {
    message = Text(FileFailureText(error));
    Log(files, message);
    return false;
  };
  HostPath folder;
  if (!LeagueHostPath(files, kPlayersFolder, folder)) return failed(platform::kDosPathNotFound);
  std::vector<std::uint32_t> replaced;
  std::vector<std::uint32_t> written;
  for (HubMember& member : hub.Members) {
    if (!member.PlayersChanged) continue;
    if (member.PlayersFile != 0) replaced.push_back(member.PlayersFile);
    member.PlayersFile = 0;
    if (!member.Current.empty() || !member.Previous.empty()) {
      const std::uint32_t number = hub.NextPlayersFile++;
      const int error = WritePlayersFile(PlayersFilePath(folder, number), EncodeMemberPlayers(member));
      if (error != platform::kDosOk) return failed(error);
      member.PlayersFile = number;
      written.push_back(number);
    }
    member.PlayersSeason = hub.Season;
    member.PlayersChanged = false;
  }
  for (std::uint32_t number : written) {
    const int error = SyncPlayersFile(PlayersFilePath(folder, number));
    if (error != platform::kDosOk) return failed(error);
  }
  if (!written.empty()) {
    const int error = platform::Files().SyncDirectory(folder.c_str());
    if (error != platform::kDosOk) return failed(platform::NoteFileFailure(error, "Syncing %s failed.", folder.view()));
  }
  const int error = WriteLeagueFile(files, kNewHubStateFile, kHubStateFile, EncodeHubState(hub));
  if (error != platform::kDosOk) return failed(error);
  for (std::uint32_t number : replaced) platform::Files().Remove(PlayersFilePath(folder, number).c_str());
  return true;
}

// Removes what a run cut off after saving hub.dat may have left for this one: snapshots that no
// flow file lists (from a send, or the deletion of the one it superseded, cut off) and players
// files hub.dat does not name. Every run that saved or read hub.dat whole does it, whether it
// sends anything or not: the run that left them may have saved all it sent.
void RemoveLeftovers(const GameFiles& files, const LeagueConfig& config, const HubState& hub) {
  if (config.Filebox.empty() && SpoolMayHoldUnlisted(config, hub)) RemoveUnlistedSnapshots(config, hub);
  SweepPlayersFiles(files, hub);
}

int MakeHubFolders(const GameFiles& files) {
  int error = MakeLeagueFolders(files);
  HostPath players;
  if (error == platform::kDosOk && !LeagueHostPath(files, kPlayersFolder, players)) error = platform::kDosPathNotFound;
  if (error == platform::kDosOk) error = platform::Files().MakeDirectory(players.c_str());
  return error;
}

// The members that lack the current hub sequence and are due for it get the snapshot, built
// only then: queued to the mailer, or applied to the hub's own board (`own`, when it has one).
// False on a failure that stops the run; a member whose send failed is told in `message` and
// tried again by the next run.
bool SendSnapshots(const GameFiles& files, const LeagueConfig& config, HubState& hub, BoardState* own,
                   const HubClock& clock, HubRunReport& report, std::string& message) {
  const std::vector<std::size_t> entries = EntriesOfLines(hub, config);
  struct Due {
    const LeagueMemberLine* line;
    HubMember* member;
  };
  std::vector<Due> due;
  for (int i = 0; i < config.MemberCount; ++i) {
    const LeagueMemberLine& line = config.Members[i];
    const bool own_line = SameFtnAddress(line.Address, config.Address);
    const std::size_t entry = entries[static_cast<std::size_t>(i)];
    if ((own_line && own == nullptr) || entry == kNoEntry) continue;
    HubMember& member = hub.Members[entry];
    if (member.QueuedHubSequence == hub.HubSequence) continue;
    if (SnapshotDue(member, hub.HubSequence, config.SnapshotMinutes, clock.now, hub.Rebuilt)) {
      due.push_back({&line, &member});
    } else {
      ++report.SnapshotsLater;
    }
  }
  if (due.empty()) {
    RemoveLeftovers(files, config, hub);
    return true;
  }

  if (!LoadAllPlayers(files, hub, message)) {
    Log(files, message);
    return false;
  }
  const std::unique_ptr<LeagueView> view = BuildLeagueView(hub, config);
  std::vector<std::uint8_t> snapshot(kMaxLeaguePacketBytes);
  std::size_t size = 0;
  // Encoded once; each member's copy is sealed under its own secret as it is sent.
  if (!EncodeLeagueSnapshot(*view, config.Secret, snapshot, size)) {
    message = "the league's snapshot does not fit a packet";
    Log(files, message);
    return false;
  }
  snapshot.resize(size);
  report.SnapshotBytes = size;
  bool queued = false;
  HubMember* own_member = nullptr;  // applied after the others, which the mailer has by then
  for (const Due& each : due) {
    if (SameFtnAddress(each.line->Address, config.Address)) {
      own_member = each.member;
      continue;
    }
    MailResult result;
    const std::string to = "snapshot " + std::to_string(hub.HubSequence) + " for " +
                           std::string(FormatFtnAddress(each.line->Address).view());
    SealLeaguePacket(snapshot, each.line->Secret);
    if (!SendSnapshot(config, *each.line, hub.HubSequence, snapshot, result)) {
      if (result.status == MailStatus::kBusy) {
        ++report.SnapshotsWaiting;
        Log(files, to + " waits: " + Text(result.message));
      } else {
        Log(files, to + ": " + Text(result.message));
        if (message.empty()) message = Text(result.message);
      }
      continue;
    }
    ++report.SnapshotsQueued;
    Log(files, to + " queued");
    each.member->QueuedHubSequence = hub.HubSequence;
    each.member->QueuedAt = clock.now;
    queued = true;
  }
  bool own_failed = false;
  if (own_member != nullptr) {
    String text;
    DecodeReason reason;
    SealLeaguePacket(snapshot, config.Secret);
    if (DecodeLeagueSnapshot(snapshot, *view, reason) && ApplySnapshot(files, config, *own, snapshot, *view, text)) {
      own_member->QueuedHubSequence = hub.HubSequence;
      own_member->QueuedAt = clock.now;
      queued = true;
    } else {
      own_failed = true;
      message = reason.empty() ? Text(text) : std::string(reason.view());
      Log(files, "the hub's own board: " + message);
    }
  }
  if (queued && !SaveHub(files, hub, message)) return false;
  RemoveLeftovers(files, config, hub);
  return !own_failed;
}

}  // namespace

bool RunHubToss(const GameFiles& files, const LeagueConfig& config, HubRunReport& report, std::string& message) {
  SharedFilesLock lock(files);
  const int folders = MakeHubFolders(files);
  if (folders != platform::kDosOk) {
    message = Text(FileFailureText(folders));
    return false;
  }
  const HubClock clock = HubClockNow();
  HubState hub;
  bool changed = false;
  if (!ReadHubRecords(files, hub, message)) {
    if (!message.empty()) return false;
    hub = NewHubState(clock);
    changed = true;
    Log(files, "the hub begins: season 1, incarnation " + Hex16(hub.Incarnation));
  } else if (hub.Incarnation == 0) {
    // A hub.dat of the version before incarnations: this one is the first.
    hub.Incarnation = DrawLeagueIncarnation();
    hub.Begun = clock.now;
    changed = true;
    Log(files, "the hub's incarnation: " + Hex16(hub.Incarnation));
  }
  if (AddMembers(hub, config)) changed = true;
  if (EndSeasonIfMonthPassed(hub, config, clock)) {
    changed = true;
    Log(files, "season " + std::to_string(hub.PreviousSeason) + " ended: a new month");
  }

  BoardState own;
  const bool own_board = !config.Board.empty() && MemberLine(config, config.Address) != nullptr;
  if (own_board && !TakeOwnBoard(files, config, hub, own, clock, report, changed, message)) return false;

  HostPath work;
  if (!LeagueHostPath(files, kWorkFolder, work)) {
    message = Text(FileFailureText(platform::kDosPathNotFound));
    return false;
  }
  ClaimRun run{&files, {}, {}};
  const MailResult claimed = ClaimArrivals(config.Inbound, work.view(), ArrivalKind::kBoardPacket, VisitPacket, &run);
  if (!claimed.ok()) {
    message = Text(claimed.message);
    Log(files, message);
  }
  if (!run.failure.empty()) {
    message = run.failure;
    Log(files, message);
  }
  // A board's packets in the order it sent them, whatever order the mailer delivered them in.
  std::stable_sort(run.arrivals.begin(), run.arrivals.end(),
                   [](const Arrival& a, const Arrival& b) { return a.sequence < b.sequence; });
  std::vector<std::string> taken;  // deleted once hub.dat holds what they did
  for (const Arrival& arrival : run.arrivals) {
    const std::string original(OriginalArrivalName(arrival.work_name));
    if (HubMember* sender = FindMember(hub, arrival.sender); sender != nullptr &&
                                                             !LoadMemberPlayers(files, hub, *sender, message)) {
      Log(files, message);
      return false;
    }
    ArrivalVerdict verdict;
    if (!arrival.not_a_file.empty()) {
      verdict.Reason = arrival.not_a_file;
    } else if (arrival.too_large) {
      verdict.Reason = Said("too large: ", arrival.size, " bytes");
    } else {
      verdict = TakeBoardPacket(hub, config, arrival.bytes, clock);
    }
    switch (verdict.Outcome) {
      case ArrivalOutcome::kApplied:
        ++report.Applied;
        changed = true;
        Log(files, "packet " + original + " applied: " + Text(verdict.Reason));
        taken.push_back(arrival.work_name);
        break;
      case ArrivalOutcome::kDropped:
        ++report.Dropped;
        Log(files, "packet " + original + " dropped: " + Text(verdict.Reason));
        taken.push_back(arrival.work_name);
        break;
      case ArrivalOutcome::kBad: {
        ++report.Bad;
        Log(files, "bad packet " + original + ": " + Text(verdict.Reason));
        const int error = PutAside(files, arrival.work_name, verdict.Reason);
        if (error != platform::kDosOk) Log(files, Text(FileFailureText(error)));
        break;
      }
    }
    if (verdict.SeasonEnded) Log(files, "season " + std::to_string(hub.PreviousSeason) + " ended: the target was reached");
  }

  // The next hub sequence, and what the packets did, on the disk before anything of them is
  // deleted and before any snapshot of it exists.
  if (changed) {
    ++hub.HubSequence;
    if (!SaveHub(files, hub, message)) return false;
  }
  for (const std::string& work_name : taken) DeleteClaimed(files, work_name);
  report.HubSequence = hub.HubSequence;

  return SendSnapshots(files, config, hub, own_board ? &own : nullptr, clock, report, message) && message.empty();
}

bool RestartHub(const GameFiles& files, const LeagueConfig& config, std::string& message) {
  SharedFilesLock lock(files);
  HubState hub;
  if (!ReadHubRecords(files, hub, message)) {
    if (message.empty()) message = std::string(kHubStateFile) + ": not found: the next toss begins the hub anew";
    return false;
  }
  // A hub.dat of version 1 has its players written to files of their own by the save.
  if (const int folders = MakeHubFolders(files); folders != platform::kDosOk) {
    message = Text(FileFailureText(folders));
    return false;
  }
  AddMembers(hub, config);
  const std::uint64_t was = hub.Incarnation;
  hub.Incarnation = DrawLeagueIncarnation();
  hub.Begun = HubClockNow().now;
  hub.Rebuilt = hub.Begun;
  // A sequence no member has had from it: every member is sent the next snapshot.
  ++hub.HubSequence;
  if (!SaveHub(files, hub, message)) return false;
  Log(files, "the hub begins again: incarnation " + Hex16(hub.Incarnation) + " (was " + Hex16(was) +
                 "), hub sequence " + std::to_string(hub.HubSequence) + ", season " + std::to_string(hub.Season));
  return true;
}
