/*
 * Brings a board up to date in one run under one lock: snapshots, then the recount of all players,
 * then the packet, then state.dat. The order matters, as each step reads what the one before left
 * in the files or in the shared BoardState. RecountBoardTotals works in memory and rewrites
 * board.dat only when a count changed.
 */
#include "game/league/board/board_toss.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/league/board/board_side.h"
#include "game/league/board/board_state.h"
#include "game/league/board/board_totals.h"
#include "game/store/player_stream.h"
#include "game/store/shared_files_lock.h"

int RecountBoardTotals(const GameFiles& files, bool& changed) {
  changed = false;
  std::vector<BoardEntry> entries;
  std::uint32_t season = 0;
  std::uint32_t taken = 0;
  {
    // The block ends the reader's life before the writer below replaces the same file.
    BoardTotalsReader reader;
    int error = reader.Open(files);
    if (error == platform::kDosFileNotFound) {
      error = CreateBoardTotals(files);
      if (error == platform::kDosOk) error = reader.Open(files);
    }
    if (error != platform::kDosOk) return error;
    season = reader.season();
    taken = reader.taken_sequence();
    entries.reserve(static_cast<std::size_t>(reader.entry_count()));
    while (const std::uint8_t* bytes = reader.NextBytes(error)) entries.push_back(DecodeBoardEntry(bytes));
    if (error != platform::kDosOk) return error;
  }
  PlayerFileReader players;
  int error = players.Open(files.Path(kPlayerFile));
  // Without user.dat there is nothing to count, which is a success with `changed` false.
  if (error == platform::kDosFileNotFound) return platform::kDosOk;
  if (error != platform::kDosOk) return error;
  // Names are looked up by views into the entries, which must not move from here on.
  entries.reserve(entries.size() + static_cast<std::size_t>(players.record_count()));
  std::unordered_map<std::string_view, std::size_t> by_name;
  by_name.reserve(entries.capacity());
  for (std::size_t i = 0; i < entries.size(); ++i) by_name.emplace(entries[i].Name.view(), i);
  PlayerRecord record;
  while (players.Next(record)) {
    auto found = by_name.find(record.Name.view());
    if (found == by_name.end()) {
      entries.push_back(NewBoardEntry(record.Name));
      // The key must view the stored entry's name, not `record`, which the next read overwrites.
      // One entry at most is added per record, so 30 entries and 50 records stay within the 80
      // reserved.
      found = by_name.emplace(entries.back().Name.view(), entries.size() - 1).first;
    }
    if (CountPlayerRecord(entries[found->second], record)) changed = true;
  }
  players.Close();
  if (!changed) return platform::kDosOk;

  std::stable_sort(entries.begin(), entries.end(),
                   [](const BoardEntry& a, const BoardEntry& b) { return a.Points > b.Points; });
  BoardTotalsWriter writer;
  // The season and the taken sequence are carried over; dropping the latter could let a used
  // packet number be given out again.
  error = writer.Create(files, season, taken);
  for (const BoardEntry& entry : entries) {
    if (error == platform::kDosOk) error = writer.Add(entry);
  }
  return error != platform::kDosOk ? error : writer.Finish();
}

namespace {

// Writes into state.dat what queued.dat adds to it (the last packet that reached the mailer), so
// that after a toss state.dat alone says where the board stands.
int SettleBoardState(const GameFiles& files, const BoardState& state) {
  BoardState on_disk;
  String message;
  // Read without queued.dat, whose overlay would hide the very difference looked for.
  if (ReadBoardState(files, on_disk, message, false) != BoardStateStatus::kRead) return platform::kDosOk;
  if (on_disk.Sequence == state.Sequence && on_disk.Queued == state.Queued &&
      on_disk.QueuedContent == state.QueuedContent) {
    return platform::kDosOk;
  }
  return WriteBoardState(files, state);
}

}  // namespace

bool RunBoardToss(const GameFiles& files, const LeagueConfig& config, BoardRunReport& report, String& message) {
  SharedFilesLock lock(files);
  String text;
  BoardState& state = report.State;
  if (!PrepareBoard(files, state, text)) {
    message = text;
    return false;
  }
  // Snapshots first: a season that began is begun before the turns are counted into it.
  bool ok = ApplyArrivedSnapshots(files, config, state, nullptr, text);
  // A failed snapshot does not stop the count or the packet, but the run still returns false. A
  // later failure replaces this message.
  if (!ok) message = text;
  const int error = RecountBoardTotals(files, report.Counted);
  if (error != platform::kDosOk) {
    message = FileFailureText(error);
    return false;
  }
  if (!SendBoardPacket(files, config, state, report.PacketSent, text)) {
    message = text;
    return false;
  }
  // Comes after the send, which may have just moved `Queued` and its content on.
  if (const int settled = SettleBoardState(files, state); settled != platform::kDosOk) {
    message = FileFailureText(settled);
    return false;
  }
  return ok;
}
