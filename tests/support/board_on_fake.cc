/*
 * Writes a league board's files as bytes into the fake file system and reads them back through the
 * game's own readers as strings and plain structs that a test can compare. PutBoard lays the
 * config, the two mail folders and the player file; PutJoinedBoard builds on it, adding the
 * league's folders, the totals and a saved state. The helpers that go through GameFiles() take no
 * fake, so the FakeFileSystem must already be constructed, which installs it. Unexpected results
 * are reported as non-fatal test failures, so each helper still returns a value.
 */
#include "tests/support/board_on_fake.h"

#include <gtest/gtest.h>

#include "game/league/league_files.h"
#include "game/league/wire/league_packet.h"
#include "tests/support/game_directory.h"
#include "tests/support/league_files.h"
#include "tests/support/league_secret.h"

namespace testing_support {

PlayerRecord Played(const std::string& name, std::int32_t score, std::int16_t days) {
  PlayerRecord record = Player(name, score);
  record.DaysPlayed = days;
  return record;
}

void PutBoard(FakeFileSystem& files, const std::vector<PlayerRecord>& players) {
  files.AddDirectory("/in");
  files.AddDirectory("/box");
  files.Put("league.cfg",
            "league QZL\nname Board One\nboard B1\naddress 21:1/101\nhub 21:1/100\ninbound /in\n"
            "filebox /box\nsecret " +
                SecretText("B1") + "\n");
  PutPlayers(files, players);
}

void PutPlayers(FakeFileSystem& files, const std::vector<PlayerRecord>& players) {
  // Records are laid back to back with no header, so an empty list of players gives an empty
  // user.dat rather than no file.
  std::string user;
  for (const PlayerRecord& player : players) {
    std::uint8_t record[kPlayerRecordSize];
    EncodePlayerRecord(player, record);
    user.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  files.Put("user.dat", user);
}

void PutBoardTotals(FakeFileSystem& files, std::uint32_t season, std::uint32_t taken,
                    const std::vector<BoardEntry>& entries) {
  // Twelve bytes come before the first entry: the four letters, then season and taken.
  std::string bytes = "QLB2";
  for (std::uint32_t number : {season, taken}) {
    // Each number goes out low byte first, whatever the host's own order: 0x0102 becomes 02 01 00
    // 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(number >> (8 * i));
  }
  for (const BoardEntry& entry : entries) {
    std::uint8_t encoded[kBoardEntrySize];
    EncodeBoardEntry(entry, encoded);
    bytes.append(reinterpret_cast<const char*>(encoded), sizeof encoded);
  }
  files.Put("league/board.dat", bytes);
}

void PutJoinedBoard(FakeFileSystem& files) {
  PutBoard(files, {Played("ANN", 6000, 4), Played("BOB", 2000, 1)});
  EXPECT_EQ(MakeLeagueFolders(GameFiles()), platform::kDosOk);
  // Base score and base days repeat what user.dat holds (ANN 6000 and 4, BOB 2000 and 1), so the
  // two files agree; change one and the other has to follow.
  PutBoardTotals(files, 1, 0, {{"ANN", 1200, 2, 6000, 4}, {"BOB", 0, 0, 2000, 1}});
  // The state below copies the hub's identity from this view. Its sequence 4 and season 1 are
  // written out by hand and must stay equal to the arguments here.
  const std::unique_ptr<LeagueView> applied = HubView(4, 1);
  BoardState state;
  state.Incarnation = 0xB1;
  state.Joined = 1'790'000'000;
  state.HubIncarnation = applied->HubIncarnation;
  state.HubBegun = applied->HubBegun;
  state.HubSequence = 4;
  state.Season = 1;
  EXPECT_EQ(WriteBoardState(GameFiles(), state), platform::kDosOk);
}

std::unique_ptr<LeagueConfig> BoardConfig() {
  auto config = std::make_unique<LeagueConfig>();
  String message;
  EXPECT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kOn)
      << message.view();
  return config;
}

std::vector<std::string> BoardTotalsLines(std::uint32_t* season) {
  std::vector<std::string> totals;
  BoardTotalsReader reader;
  EXPECT_EQ(reader.Open(GameFiles()), platform::kDosOk);
  if (season != nullptr) *season = reader.season();
  int error = platform::kDosOk;
  // A null pointer ends the loop whether the entries ran out or a read failed, so `error` is
  // checked after it.
  while (const std::uint8_t* bytes = reader.NextBytes(error)) {
    const BoardEntry entry = DecodeBoardEntry(bytes);
    totals.push_back(std::string(entry.Name.view()) + " " + std::to_string(entry.Points) + " " +
                     std::to_string(entry.Turns) + " " + std::to_string(entry.BaseScore) + " " +
                     std::to_string(entry.BaseDays));
  }
  EXPECT_EQ(error, platform::kDosOk);
  return totals;
}

BoardState BoardStateRead() {
  BoardState state;
  String message;
  const BoardStateStatus status = ReadBoardState(GameFiles(), state, message);
  EXPECT_TRUE(status == BoardStateStatus::kRead || status == BoardStateStatus::kMissing)
      << message.view();
  // A failed read also returns the blank state, after the failure above has been recorded.
  return status == BoardStateStatus::kRead ? state : BoardState{};
}

std::vector<std::string> FakeFolder(FakeFileSystem& files, const std::string& folder) {
  std::vector<std::string> names;
  files.ListDirectory(
      folder.c_str(),
      [](void* context, const char* name) {
        // The listing takes a plain function pointer, so the lambda captures nothing and reaches
        // the vector through `context`. The dot test drops "." and "..", which the fake lists
        // first.
        if (name[0] != '.') static_cast<std::vector<std::string>*>(context)->push_back(name);
      },
      &names);
  return names;
}

SentPacket DecodeSent(const std::string& bytes) {
  BoardPacket packet;
  DecodeReason reason;
  SentPacket sent;
  if (!DecodeBoardPacket({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                         packet, reason)) {
    // The reason is reported here, and the caller gets a packet of zeros with no players.
    ADD_FAILURE() << "the packet does not decode: " << reason.view();
    return sent;
  }
  sent.incarnation = packet.Header.Incarnation;
  sent.sequence = packet.Header.Sequence;
  sent.season = packet.Header.Season;
  BoardPacketPlayers players(packet);
  BoardPacketPlayer player;
  while (players.Next(player)) {
    sent.players.push_back(std::string(player.Name.view()) + " " + std::to_string(player.Points) +
                           " " + std::to_string(player.Turns));
  }
  return sent;
}

std::vector<SentPacket> PacketsIn(FakeFileSystem& files, const std::string& folder) {
  std::vector<SentPacket> packets;
  for (const std::string& name : FakeFolder(files, folder))
    packets.push_back(DecodeSent(files.Get(folder + "/" + name)));
  return packets;
}

}  // namespace testing_support
