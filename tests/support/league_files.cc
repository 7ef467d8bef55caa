/*
 * Builds league packets and snapshots as byte strings and turns snapshots and folders back into
 * values a test can compare. A PacketPlan goes through BoardPacketBytes, and WithCrc can then give
 * altered bytes a matching checksum. A LeagueView goes out through SnapshotBytes and comes back
 * through DecodeView, and StandingLines makes it readable. Packing or decoding that fails throws
 * std::runtime_error, so a broken setup stops the test at once.
 */
#include "tests/support/league_files.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "game/league/mailer/mailer_inbound.h"
#include "game/league/wire/crc32.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

std::string BoardPacketBytes(const PacketPlan& plan) {
  BoardPacketHeader header;
  header.Tag = plan.tag;
  header.Sender = plan.sender;
  header.Board = plan.board;
  header.Incarnation = plan.incarnation;
  header.Joined = plan.joined;
  header.Sequence = plan.sequence;
  header.Season = plan.season;
  // The plan has no creation time of its own, so changing `joined` moves both times.
  header.Created = plan.joined;
  header.SeasonStart = plan.season_start;
  // Naming another board in `sealed_by` keeps this packet's board but seals it under the other
  // board's secret.
  const platform::MacKey secret = SecretKey(plan.sealed_by.empty() ? plan.board : plan.sealed_by);
  std::vector<std::uint8_t> buffer(kMaxLeaguePacketBytes);
  BoardPacketWriter writer(buffer, header, secret);
  for (const PacketPlayer& player : plan.players) {
    // A refused player throws, so the packet cannot silently lack one that the plan lists.
    if (!writer.Add({FixedString<25>(std::string_view(player.name)), player.points, player.turns})) throw std::runtime_error("packet full");
  }
  const std::span<const std::uint8_t> bytes = writer.Finish();
  // Copied into a string because the span owns nothing and the buffer ends with this function.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Needs at least 4 bytes, because the body length is the size less 4. The body itself is
// unchanged, so a test can damage it first and still get a matching CRC.
std::string WithCrc(std::string bytes) {
  const std::size_t body = bytes.size() - 4;
  const std::uint32_t crc = Crc32(std::string_view(bytes).substr(0, body));
  // Lowest byte first: a CRC of 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[body + i] = static_cast<char>(crc >> (8 * i));
  return bytes;
}

std::string BoardPacketFileName(const PacketPlan& plan) {
  return std::string(BoardPacketName(plan.tag, plan.sender, plan.incarnation, plan.sequence).view());
}

std::unique_ptr<LeagueView> HubView(std::uint32_t hub_sequence, std::uint32_t season) {
  auto view = std::make_unique<LeagueView>();
  view->Tag = "QZL";
  view->Name = "Test League";
  view->HubAddress = "21:1/100";
  view->HubIncarnation = 0x4B1;
  view->HubBegun = 1'700'000'000;
  view->HubSequence = hub_sequence;
  view->Season = season;
  view->SeasonStart = 1'700'000'000;
  // The counts must match the entries filled below: StandingLines, for one, reads exactly
  // StandingCount standings.
  view->MemberCount = 2;
  view->Members[0] = {"21:1/101", "B1", "Board One", 1, 1'700'000'000};
  view->Members[1] = {"21:1/102", "B2", "Board Two", 1, 1'700'000'000};
  view->StandingCount = 1;
  view->Standings[0] = {"CAT", 1, 2000, 1};
  return view;
}

std::string SnapshotBytes(const LeagueView& view, const std::string& for_board) {
  std::vector<std::uint8_t> buffer(kMaxLeaguePacketBytes);
  std::size_t size = 0;
  if (!EncodeLeagueSnapshot(view, SecretKey(for_board), buffer, size)) throw std::runtime_error("snapshot does not encode");
  // Only the first `size` bytes are the snapshot; the rest of the buffer is unused room.
  return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

std::unique_ptr<LeagueView> DecodeView(const std::string& bytes) {
  auto view = std::make_unique<LeagueView>();
  DecodeReason reason;
  if (!DecodeLeagueSnapshot({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, *view, reason)) {
    throw std::runtime_error("snapshot does not decode: " + std::string(reason.view()));
  }
  return view;
}

std::vector<std::string> StandingLines(const LeagueView& view) {
  std::vector<std::string> lines;
  for (int i = 0; i < view.StandingCount; ++i) {
    const LeagueStanding& standing = view.Standings[i];
    // Member is an index from 0 into Members, not a board id: with HubView's members, 1 gives B2.
    lines.push_back(std::string(standing.Name.view()) + " " + std::string(view.Members[standing.Member].Board.view()) +
                    " " + std::to_string(standing.Points) + " " + std::to_string(standing.Turns));
  }
  return lines;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Passing `error` makes a missing folder an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name[0] != '.') names.push_back(name);
  }
  // Directory order is unspecified, so sorting gives tests a stable list.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> BadPackets(const std::string& directory) {
  std::map<std::string, std::string> bad;
  const std::string folder = directory + "/league/bad";
  for (const std::string& name : FolderNames(folder)) {
    // Reason files are skipped as entries and read through their packet: "x.qlb" and "x.qlb.why"
    // make one entry.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".why") continue;
    std::string reason = ReadHostFile(folder + "/" + name + ".why");
    if (!reason.empty() && reason.back() == '\n') reason.pop_back();
    // Keyed by arrival name, so if two stored names give the same one, the later in sorted order
    // replaces the earlier.
    bad[std::string(OriginalArrivalName(name))] = reason;
  }
  return bad;
}

}  // namespace testing_support
