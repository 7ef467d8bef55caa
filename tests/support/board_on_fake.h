// A board of the league QZL (board B1 at 21:1/101, its hub 21:1/100) on the fake file system,
// for the tests of the board's league files: its league.cfg, whose inbound is /in and filebox
// /box, its user.dat and board.dat as a test puts them, and what its files hold, read back as
// text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/league/board/board_state.h"
#include "game/league/board/board_totals.h"
#include "game/league/league_config.h"
#include "game/store/player_file.h"
#include "tests/support/fake_file_system.h"

namespace testing_support {

// A user.dat record of `name` with `score` points over `days` days played.
PlayerRecord Played(const std::string& name, std::int32_t score, std::int16_t days);

// league.cfg, /in and /box, and user.dat holding `players`; the league's own folders are not made.
void PutBoard(FakeFileSystem& files, const std::vector<PlayerRecord>& players);
void PutPlayers(FakeFileSystem& files, const std::vector<PlayerRecord>& players);
// league/board.dat of `season`, its header's sequence taken `taken`, holding `entries` in order
// (on the disk, as Put leaves a file).
void PutBoardTotals(FakeFileSystem& files, std::uint32_t season, std::uint32_t taken,
                    const std::vector<BoardEntry>& entries);
// A board that joined (incarnation 0xB1), of season 1, the hub's snapshot 4 (HubView) applied:
// user.dat holds ANN 6000 points over 4 days and BOB 2000 over 1, board.dat ANN with 1200 points
// and 2 turns counted and BOB with none, and the league's folders are made.
void PutJoinedBoard(FakeFileSystem& files);
// league.cfg read (held on the heap: a config has room for a hub's every member).
std::unique_ptr<LeagueConfig> BoardConfig();

// board.dat's entries as "NAME points turns basescore basedays", in their order, and its season;
// a test failure when it cannot be read.
std::vector<std::string> BoardTotalsLines(std::uint32_t* season = nullptr);
// state.dat read (a missing one reads as a board that has not joined: all 0).
BoardState BoardStateRead();

// The file names in a folder of the fake (no dot names), in its order.
std::vector<std::string> FakeFolder(FakeFileSystem& files, const std::string& folder);

// A board packet as sent.
struct SentPacket {
  std::uint64_t incarnation = 0;
  std::uint32_t sequence = 0;
  std::uint32_t season = 0;
  std::vector<std::string> players;  // "NAME points turns"
};
SentPacket DecodeSent(const std::string& bytes);  // a test failure when it does not decode
// The packets in a folder of the fake.
std::vector<SentPacket> PacketsIn(FakeFileSystem& files, const std::string& folder);

}  // namespace testing_support
