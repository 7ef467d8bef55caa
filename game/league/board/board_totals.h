// league/board.dat: the board's league totals, one entry per player, kept beside user.dat so
// that the local game's own end (its scores begin again from zero) never takes points from the
// league's season.
//
//   header, 12 bytes:  "QLB2", u32 season (of the last applied snapshot; 0 none yet),
//                      u32 taken: a packet sequence number taken by the save that wrote the
//                      file, on the disk with its totals before that packet exists (0 none);
//                      the board's last sequence is the higher of this and state.dat's
//                      (an older board.dat, "QLB1", has 8 bytes: no sequence)
//   entries, 44 bytes, by Points, highest first:
//     0  name     length byte and 25 characters, as user.dat holds them
//     26 i32 Points     this season's points
//     30 i16 Turns      this season's turns
//     32 i32 BaseScore  user.dat's Score when the entry was last counted
//     36 i16 BaseDays   user.dat's DaysPlayed then
//     38 6 bytes reserved, 0
//
// Read and rewritten in blocks of static buffers (one reader and one writer at a time), through
// league/board.tmp, brought to the disk and swapped into its place: nothing is allocated. The old
// board.dat stays as board.tmp, and the next rewrite writes over it in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "game/store/game_files.h"
#include "game/store/player_file.h"
#include "platform/files/dos_file.h"
#include "platform/files/record_stream.h"
#include "platform/text/fixed_string.h"

struct BoardEntry {
  FixedString<25> Name;
  std::int32_t Points = 0;
  std::int16_t Turns = 0;
  std::int32_t BaseScore = 0;
  std::int16_t BaseDays = 0;
};

constexpr std::size_t kBoardHeaderSize = 12;
constexpr std::size_t kBoardEntrySize = 44;
// The first bytes of an entry: its name, Points and Turns, all a packet tells of it.
constexpr std::size_t kBoardEntryTotalsSize = 32;
constexpr std::int32_t kBoardBlockEntries = 2048;

void EncodeBoardEntry(const BoardEntry& entry, std::uint8_t* out);  // 44 bytes
BoardEntry DecodeBoardEntry(const std::uint8_t* in);

// The most points a turn can bring: three right answers, the bonus for all three and the
// quickest answer's seconds.
inline constexpr std::int64_t kMostPointsPerTurn = 5600;

// Counts a user.dat record into its entry: what the record gained since it was last counted.
// When its Score and DaysPlayed are at least the entry's bases, and the points gained could come
// from the turns gained, the gain is their difference; otherwise the local game began again and
// the record's whole Score and DaysPlayed are new.
// Points and Turns stop at their largest values; the bases become the record's. True when the
// entry changed.
bool CountPlayerRecord(BoardEntry& entry, const PlayerRecord& record);

// A new entry for a player that board.dat does not hold: nothing counted yet.
BoardEntry NewBoardEntry(const FixedString<25>& name);

// The entries of board.dat in their order. kDosFileNotFound when there is none; a file whose
// header is not board.dat's is kDosReadPastEnd, noted as a failed read.
class BoardTotalsReader {
 public:
  BoardTotalsReader() = default;
  ~BoardTotalsReader();
  BoardTotalsReader(const BoardTotalsReader&) = delete;
  BoardTotalsReader& operator=(const BoardTotalsReader&) = delete;

  int Open(const GameFiles& files);  // kDosTooManyOpenFiles while another reader is open
  std::uint32_t season() const { return season_; }
  std::uint32_t taken_sequence() const { return taken_; }
  std::int32_t entry_count() const { return reader_.record_count(); }
  // The next entry's 44 bytes (valid until the next call), nullptr at the end; `error` is set
  // when a read fails.
  const std::uint8_t* NextBytes(int& error);
  void Close();

 private:
  platform::RecordReader reader_;
  std::uint32_t season_ = 0;
  std::uint32_t taken_ = 0;
};

// A new board.tmp; Finish brings it to the disk and puts it in the place of board.dat. Each call
// gives a DOS error; after the first failure the rest do nothing and give it again.
class BoardTotalsWriter {
 public:
  BoardTotalsWriter() = default;
  ~BoardTotalsWriter();  // an unfinished file is closed and removed
  BoardTotalsWriter(const BoardTotalsWriter&) = delete;
  BoardTotalsWriter& operator=(const BoardTotalsWriter&) = delete;

  // `taken`: the header's sequence (what the file replaced held, or one the save takes).
  int Create(const GameFiles& files, std::uint32_t season, std::uint32_t taken);
  int AddBytes(const std::uint8_t* entry);  // 44 bytes
  int Add(const BoardEntry& entry);
  int Finish();

 private:
  GameFiles files_;
  platform::RecordWriter writer_;
};

// Makes board.dat for a board that joins: an entry for every user.dat record with nothing
// counted and the record's Score and DaysPlayed as its bases (points from before the board
// joined do not count), season 0. A missing user.dat gives an empty board.dat.
int CreateBoardTotals(const GameFiles& files);

// Counts the user.dat records of one save (as it stored them; of records with one name each
// counts after the one before) into board.dat in one rewrite for up to kMostPlayersSavedAtOnce
// records: each entry moves to its place by points, as counting the records one after another
// would leave them. `changed` tells whether the file was rewritten (not when nothing was gained
// and the bases were already the records'). `sequence`, when given, is the board's last packet
// sequence number (state.dat's): a rewrite then takes the next one, above it and above the one
// board.dat held, for the packet that follows, so that the number is on the disk with the
// totals before the packet exists; `*sequence` becomes it. Without a rewrite it stays.
int CountIntoBoardTotals(const GameFiles& files, std::span<const PlayerRecord> records, std::uint32_t* sequence,
                         bool& changed);

// The sequence number board.dat's header holds as taken; 0 when none, or no board.dat.
std::uint32_t TakenBoardSequence(const GameFiles& files);

// A snapshot of season `season` was applied. Coming from season 0 (the board joined during
// `season`) the points are kept; from an earlier season every entry's Points and Turns become 0
// and the bases stay. A board.dat of `season` or later is left as it is.
int StartBoardSeason(const GameFiles& files, std::uint32_t season);
