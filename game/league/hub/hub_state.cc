/*
 * Turns the hub's state into bytes and back, and keeps hub.dat and the players files in step on
 * the disk. Reading has two stages: ReadHubRecords decodes hub.dat, then LoadMemberPlayers fetches
 * a member's lists from the file its record names, when they are needed. Both decoders check the
 * magic and CRC before they parse, and leave damage found later to one check of the ByteReader at
 * the end. SaveHub writes changed players to new files, then hub.dat, and deletes the replaced
 * files last, so a run cut off between those steps leaves a hub.dat whose players files are still
 * there.
 */
#include "game/league/hub/hub_state.h"

#include <cstdio>
#include <unordered_set>

#include "game/league/board/board_side.h"
#include "game/league/hub/hub_text.h"
#include "game/league/league_files.h"
#include "game/league/mailer/host_path.h"
#include "game/league/wire/crc32.h"
#include "game/league/wire/league_packet.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_system.h"
#include "platform/text/byte_codec.h"

namespace {

using hub_text::Fail;
using hub_text::Log;

constexpr std::string_view kHubMagic = "QLHD";
constexpr std::uint8_t kHubVersion = 2;
// Only read: EncodeHubState writes kHubVersion whatever version the state came from.
constexpr std::uint8_t kHubVersionInlinePlayers = 1;
constexpr std::string_view kPlayersMagic = "QLHP";
constexpr std::uint8_t kPlayersVersion = 1;

// The bytes a String8 of `text` takes.
std::size_t String8Size(std::string_view text) { return 1 + text.size(); }

// Must count exactly what WritePlayers writes, since EncodeMemberPlayers returns its buffer
// untrimmed. A list holding one player named "Ann" takes 4 + (1 + 3) + 4 + 2 = 14 bytes.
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
  // Goes on even after a bad count, so the caller's list holds nothing from before; ok() then
  // keeps the reserve at 0 and the loop from starting.
  players.clear();
  players.reserve(reader.ok() ? count : 0);
  // A failure in the middle of a player still leaves that player in the list, so callers must test
  // the reader before they use it.
  for (std::uint32_t i = 0; i < count && reader.ok(); ++i) {
    HubPlayer player;
    player.Name = reader.String8<25>("a name");
    player.Points = reader.I32();
    player.Turns = reader.I16();
    players.push_back(player);
  }
}

// The CRC-32 that ends `bytes` matches what comes before it.
bool CrcMatches(std::span<const std::uint8_t> bytes) {
  // Needs at least 4 bytes, or the subtraction wraps round; WholeFile checks the length before it
  // calls this.
  const std::size_t body = bytes.size() - 4;
  return Crc32(bytes.first(body)) == GetU32(bytes.data() + body);
}

// Checks the magic and the CRC: false with `reason` ("not a ...", "bad CRC").
bool WholeFile(std::span<const std::uint8_t> bytes, std::string_view magic, const char* what, DecodeReason& reason) {
  // The smallest file let through has a magic, a version byte and a CRC: 4 + 1 + 4 = 9 bytes. The
  // length is tested first so that neither the magic's view nor the CRC's place falls outside the
  // bytes.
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

// The name within the game directory, for GameFiles::Path and for messages; the save and the sweep
// work with host paths instead.
String PlayersFileName(std::uint32_t number) {
  String path = kPlayersFolder;
  path.Append('/');
  path.Append(PlayersFileLeaf(number).view());
  return path;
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
  // An opened file is closed even when the write failed, and the first error is the one reported.
  // An error from the close counts too, since a write can fail as late as that.
  if (handle >= 0) {
    const int closed = host.Close(handle);
    if (error == platform::kDosOk) error = closed;
  }
  return error == platform::kDosOk ? error : platform::NoteFileFailure(error, "Writing %s failed.", path.view());
}

// Brings a players file written by WritePlayersFile to the disk. The files of a save are all
// written first and synced after: the file system commits most of them at the first sync.
int SyncPlayersFile(const HostPath& path) {
  // WritePlayersFile has closed its handle, so the file is opened again, for reading only: nothing
  // more is written, only what the system still holds is flushed.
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

}  // namespace

int ReadAllBytes(std::string_view name, std::vector<std::uint8_t>& bytes) {
  platform::RecordFile file;
  // Records of one byte, so that the record count is the file's length.
  int error = file.Open(name, 1, platform::RecordFile::Mode::kRead);
  if (error != platform::kDosOk) return error;
  bytes.resize(static_cast<std::size_t>(file.RecordCount()));
  std::int32_t got = 0;
  error = file.ReadRecords(bytes.data(), static_cast<std::int32_t>(bytes.size()), got);
  // Fewer bytes than the length promised is an error, not a shorter file: the tail of `bytes`
  // would be zeros that were never read.
  if (error == platform::kDosOk && static_cast<std::size_t>(got) != bytes.size()) error = platform::kDosReadPastEnd;
  const int closed = file.Close();
  return error != platform::kDosOk ? error : closed;
}

std::vector<std::uint8_t> EncodeHubState(const HubState& hub) {
  // The fixed fields in the order they are written below, the last 4 for the CRC: 78 bytes for a
  // hub without members. A new field must be added here, in the writes below and in DecodeHubState
  // at the same place.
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
    // The count has one byte, which the limit of kMaxRetiredIncarnations (16) keeps well within
    // range.
    writer.U8(static_cast<std::uint8_t>(member.Retired.size()));
    for (std::uint64_t retired : member.Retired) writer.U64(retired);
    writer.U32(member.LastSequence);
    writer.I64(member.LastArrival);
    writer.U32(member.QueuedHubSequence);
    writer.I64(member.QueuedAt);
    writer.U32(member.PlayersFile);
    writer.U32(member.PlayersSeason);
  }
  WriteCrc(writer);
  bytes.resize(writer.size());
  return bytes;
}

// Bytes that fail WholeFile leave `hub` as it was, but a later failure leaves it partly filled, so
// after false it must not be used.
bool DecodeHubState(std::span<const std::uint8_t> bytes, HubState& hub, DecodeReason& reason) {
  if (!WholeFile(bytes, kHubMagic, "not a hub's state", reason)) return false;
  // The CRC is left out of what the reader sees, so that nothing left over means the records ended
  // exactly where they should.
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
  // A version 1 file has given out no numbers, so the default of 1 stands and the next save starts
  // from there.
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
      // A member without a players file has two empty lists, which is all there is to load. Any
      // other stays unloaded until LoadMemberPlayers, and its empty lists must not be taken for
      // "no players" before then.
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

// The member must be loaded, or its empty lists would be written as its players. The address ties
// the file to its member; the season is not in the file but in hub.dat, as PlayersSeason.
std::vector<std::uint8_t> EncodeMemberPlayers(const HubMember& member) {
  std::vector<std::uint8_t> bytes(kPlayersMagic.size() + 1 + String8Size(member.Address) + PlayersSize(member.Current) +
                                  PlayersSize(member.Previous) + 4);
  ByteWriter writer(bytes);
  writer.Bytes(kPlayersMagic);
  writer.U8(kPlayersVersion);
  writer.String8(member.Address);
  WritePlayers(writer, member.Current);
  WritePlayers(writer, member.Previous);
  WriteCrc(writer);
  return bytes;
}

bool DecodeMemberPlayers(std::span<const std::uint8_t> bytes, std::uint32_t season, HubMember& member,
                         DecodeReason& reason) {
  if (!WholeFile(bytes, kPlayersMagic, "not a players file", reason)) return false;
  ByteReader reader(bytes.first(bytes.size() - 4));
  reader.U32();  // the magic, checked above
  if (reader.U8() != kPlayersVersion) reader.Fail("a version not known");
  if (reader.ok() && reader.String8() != member.Address.view()) reader.Fail("another member's players");
  // Decoded into lists of their own, so that a damaged file leaves the member unchanged and still
  // not loaded.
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
  // With a file of season 3: in season 3 both lists stand; in season 4 its current players become
  // Previous and Current is empty; from season 5 on both are empty. PlayersSeason stays 3, as it
  // describes the file and not the lists, until a save writes a new file.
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
  // A missing file is a failure here, unlike a missing hub.dat, because hub.dat names it.
  const int error = ReadAllBytes(files.Path(name), bytes);
  if (error != platform::kDosOk) return Fail(message, FileFailureText(error));
  DecodeReason reason;
  if (!DecodeMemberPlayers(bytes, hub.Season, member, reason)) return Fail(message, name, ": ", reason);
  return true;
}

bool LoadAllPlayers(const GameFiles& files, HubState& hub, std::string& message) {
  for (HubMember& member : hub.Members) {
    if (!LoadMemberPlayers(files, hub, member, message)) return false;
  }
  return true;
}

bool ReadHubRecords(const GameFiles& files, HubState& hub, std::string& message) {
  // OpenHub and RestartHub take false with an empty message to mean that there is no hub.dat, so
  // text left from an earlier call must not remain.
  message.clear();
  std::vector<std::uint8_t> bytes;
  const int error = ReadAllBytes(files.Path(kHubStateFile), bytes);
  if (error == platform::kDosFileNotFound) return false;
  if (error != platform::kDosOk) return Fail(message, FileFailureText(error));
  DecodeReason reason;
  if (!DecodeHubState(bytes, hub, reason)) return Fail(message, kHubStateFile, ": ", reason);
  return true;
}

bool ReadHubState(const GameFiles& files, HubState& hub, std::string& message) {
  return ReadHubRecords(files, hub, message) && LoadAllPlayers(files, hub, message);
}

// Deletes the players files that hub.dat does not name: those a save was cut off before deleting.
void SweepPlayersFiles(const GameFiles& files, const HubState& hub) {
  // `hub` must match the hub.dat on the disk: with an older or unsaved state, files still in use
  // would count as unnamed and be deleted.
  HostPath folder;
  if (!LeagueHostPath(files, kPlayersFolder, folder)) return;
  struct Sweep {
    std::unordered_set<std::string> named;
    // Gathered during the listing and removed after it, so that the folder does not change while
    // it is being read.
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
        // Only names of the length and ending that PlayersFileLeaf gives are candidates; anything
        // else in the folder stays.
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

// Writes the players that changed, each to a new players file, then hub.dat naming them; then
// deletes the files they replace.
bool SaveHub(const GameFiles& files, HubState& hub, std::string& message) {
  // A failed save can leave `hub` in memory with numbers that hub.dat does not hold. The callers
  // therefore end their run on false, before any sweep.
  const auto failed = [&](int error) {
    Fail(message, FileFailureText(error));
    Log(files, message);
    return false;
  };
  HostPath folder;
  if (!LeagueHostPath(files, kPlayersFolder, folder)) return failed(platform::kDosPathNotFound);
  std::vector<std::uint32_t> replaced;
  std::vector<std::uint32_t> written;
  for (HubMember& member : hub.Members) {
    if (!member.PlayersChanged) continue;
    // For a member whose file is 76 while NextPlayersFile is 77, 76 is noted here, the players go
    // to 0000004d.dat, the counter becomes 78, and 0000004c.dat is deleted once hub.dat names 77.
    if (member.PlayersFile != 0) replaced.push_back(member.PlayersFile);
    member.PlayersFile = 0;
    // A member left with no players gets no file: its number stays 0 and the old file is still
    // deleted.
    if (!member.Current.empty() || !member.Previous.empty()) {
      const std::uint32_t number = hub.NextPlayersFile++;
      const int error = WritePlayersFile(PlayersFilePath(folder, number), EncodeMemberPlayers(member));
      if (error != platform::kDosOk) return failed(error);
      member.PlayersFile = number;
      written.push_back(number);
    }
    // The lists in memory are already as this season sees them, so the new file belongs to it,
    // even if the old one was from an earlier season.
    member.PlayersSeason = hub.Season;
    member.PlayersChanged = false;
  }
  for (std::uint32_t number : written) {
    const int error = SyncPlayersFile(PlayersFilePath(folder, number));
    if (error != platform::kDosOk) return failed(error);
  }
  if (!written.empty()) {
    // Syncing a file does not by itself secure its entry in the folder; without this, hub.dat
    // could outlast the names it points to.
    const int error = platform::Files().SyncDirectory(folder.c_str());
    if (error != platform::kDosOk) return failed(platform::NoteFileFailure(error, "Syncing %s failed.", folder.view()));
  }
  // The point where the save takes effect: before it the old hub.dat and its files stand, after it
  // the new ones do.
  const int error = WriteLeagueFile(files, kNewHubStateFile, kHubStateFile, EncodeHubState(hub));
  if (error != platform::kDosOk) return failed(error);
  // Results are ignored, since the save is already complete; a file that stays behind is unnamed,
  // and SweepPlayersFiles removes it later.
  for (std::uint32_t number : replaced) platform::Files().Remove(PlayersFilePath(folder, number).c_str());
  return true;
}

int MakeHubFolders(const GameFiles& files) {
  // The league's folders come first because the players folder lies inside them.
  int error = MakeLeagueFolders(files);
  HostPath players;
  if (error == platform::kDosOk && !LeagueHostPath(files, kPlayersFolder, players)) error = platform::kDosPathNotFound;
  if (error == platform::kDosOk) error = platform::Files().MakeDirectory(players.c_str());
  return error;
}
