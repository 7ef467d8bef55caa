// The player file "user.dat": 40-byte records in descending score order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "game/store/game_files.h"
#include "game/store/game_options.h"
#include "game/store/history.h"
#include "game/store/player_record.h"
#include "platform/text/fixed_string.h"
#include "platform/time/clock.h"

// The first records of a player file (at most ten).
struct TopTen {
  PlayerRecord Records[10];
  int Count = 0;
};
// The top ten as the last SavePlayer wrote them, while the shared files' lock that save ran
// under is still held: nobody can have changed the file since, so the bulletins need not read it
// again. nullptr otherwise.
const TopTen* TopTenOfLastSave();

// What the session's LoadGameData reads for one caller, all under one hold of the shared lock.
struct GameData {
  // The caller's record, its MakeupsToday reset to 0 unless its day of the month is today's; a
  // caller not in the file gets a new record (the name, `today`, score 0) and Found false. A turn
  // of the caller's in play (turns_in_play.h: being played, or cut off) that the file does not
  // hold yet is the caller's record, found.
  PlayerRecord Player;
  bool Found = false;
  bool DatedToday = false;        // the record found is dated `today`
  std::int32_t Index = -1;        // where in the file it was found; -1 when not found
  std::int32_t LeaderScore = 0;   // the first record's score, 0 without any
  History history;
  std::optional<GameOptions> Options;  // nothing when options.cfg cannot be opened
};
// Reads the directory's player file (created empty when missing), history and options for the
// caller named `name` (upper-cased and cut to 25 as records hold names).
GameData ReadGameData(const GameFiles& files, std::string_view name, const platform::CalendarDate& today);
// The caller's record alone, read again for the day's turn: as ReadGameData gives Player, Found,
// DatedToday and Index, under the shared lock, from a file that may have changed since. The
// records around `near` (where it was found before: every save since moved it by one place at
// most) are looked at first, in one block; only when it is not among them is the whole file
// scanned. (A file holding the name twice, which no save of this game leaves, may then give
// another of its records than the scan.)
struct CallerRecord {
  PlayerRecord Player;
  bool Found = false;
  bool DatedToday = false;
  std::int32_t Index = -1;
};
CallerRecord ReadCallerRecord(const GameFiles& files, std::string_view name,
                              const platform::CalendarDate& today, std::int32_t near);
// Whether the directory's player file holds `turn` (a record as a save stores it) already: its
// record of the name counts as many turns (DaysPlayed) or more. Under the shared lock.
bool PlayerFileHoldsTurn(const GameFiles& files, const PlayerRecord& turn);
// Puts `record` into the directory's player file under the shared lock, as it is given (its
// name upper-cased, as records hold names), in place of any record of its name: after the last
// record whose score is at least its own. The other records are
// copied as stored. The new file is written, brought to the disk and renamed over the old one,
// so that the player file is at every moment the old or the new one.
void SavePlayer(const GameFiles& files, const PlayerRecord& record);
// The most records one save takes.
constexpr int kMostPlayersSavedAtOnce = 2049;
// Puts `count` records (at most kMostPlayersSavedAtOnce) into the player file in one rewrite, as
// saving them one after another in the order given would leave it: of records with one name the
// last given counts, and of equal scores the one given later goes after. Otherwise as SavePlayer.
void SavePlayers(const GameFiles& files, const PlayerRecord* records, int count);
// The first ten records of the directory's player file (fewer when it holds fewer), in one read
// under the shared lock.
TopTen ReadTopTen(const GameFiles& files);
