// The player file's readers over any user.dat: every record decodes to values that encode and
// decode to themselves, and a load followed by a save keeps every other player's record byte for
// byte, in order, with the caller in it exactly once.
// Input: the first byte picks the caller (a player of the file, or a new name), the second
// changes the score; the rest is user.dat.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/player_stream.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/temp_dir.h"

namespace {

using Record = std::vector<std::uint8_t>;

bool SameRecord(const PlayerRecord& a, const PlayerRecord& b) {
  return a.Name == b.Name && a.Month == b.Month && a.Day == b.Day && a.Year == b.Year && a.Score == b.Score &&
         a.DaysPlayed == b.DaysPlayed && a.MakeupsToday == b.MakeupsToday;
}

std::vector<Record> WholeRecords(std::string_view bytes) {
  std::vector<Record> records;
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    records.emplace_back(start, start + kPlayerRecordSize);
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool made = false;
  fuzz_support::FreshProgram();
  if (!made) {
    fuzz_support::WriteFile("options.cfg", "0\r\nY\r\n\r\nbull1.ans\r\nbull1.asc\r\nbull1.bbs\r\n\r\n2\r\n");
    made = true;
  }
  fuzz_support::InputParts input(data, size);
  const std::uint8_t caller_pick = input.TakeByte();
  const auto score_change = static_cast<std::int8_t>(input.TakeByte());
  const std::vector<Record> before = WholeRecords(input.rest());
  fuzz_support::WriteFile("user.dat", input.rest());

  // Reading: the stream gives every whole record, each a fixed point of decode and encode.
  PlayerFileReader reader;
  fuzz_support::Check(reader.Open("user.dat") == 0, "user.dat opens");
  fuzz_support::Check(reader.record_count() == static_cast<std::int32_t>(before.size()), "whole records counted");
  PlayerRecord record;
  std::size_t read = 0;
  while (reader.Next(record)) {
    fuzz_support::Check(read < before.size(), "no more records than the file holds");
    fuzz_support::Check(SameRecord(record, DecodePlayerRecord(before[read].data())), "stream and decoder agree");
    std::uint8_t encoded[kPlayerRecordSize];
    EncodePlayerRecord(record, encoded);
    fuzz_support::Check(SameRecord(DecodePlayerRecord(encoded), record), "a decoded record encodes to itself");
    ++read;
  }
  fuzz_support::Check(read == before.size(), "every record read");

  // A turn's load and save.
  if (caller_pick < 128 && !before.empty()) {
    Door().UserName = std::string(DecodePlayerRecord(before[caller_pick % before.size()].data()).Name.view());
  } else {
    Door().UserName = "New Caller";
  }
  if (fuzz_support::Ends([] { LoadGameData(); })) return 0;
  const PlayerRecord caller_loaded = Game().Player;
  Game().Player.Score = static_cast<std::int32_t>(static_cast<std::uint32_t>(Game().Player.Score) +
                                                  static_cast<std::uint32_t>(score_change));
  if (fuzz_support::Ends([] { SavePlayer(); })) return 0;

  std::vector<Record> others_before;
  for (const Record& r : before) {
    if (!(DecodePlayerRecord(r.data()).Name == caller_loaded.Name)) others_before.push_back(r);
  }
  std::vector<Record> others_after;
  int callers = 0;
  for (const Record& r : WholeRecords(testing_support::ReadHostFile("user.dat"))) {
    if (DecodePlayerRecord(r.data()).Name == caller_loaded.Name) {
      ++callers;
    } else {
      others_after.push_back(r);
    }
  }
  fuzz_support::Check(callers == 1, "the caller is in user.dat once");
  fuzz_support::Check(others_after == others_before, "every other player kept as stored, in order");
  return 0;
}
