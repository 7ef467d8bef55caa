// The game's own text files over any bytes: options.cfg and history.dat are read, or the
// program ends with run-time error 106 (a number that is not one); what was read, written back
// as the game writes it, reads back as the same values (the names' control characters as
// blanks), and so does a new all-time best whose name holds any bytes.
// Input: the first byte picks the file (options.cfg or history.dat); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/store/game_files.h"
#include "game/store/game_options.h"
#include "game/store/history.h"
#include "game/store/player_file.h"
#include "platform/files/dos_error.h"
#include "platform/text/blanks.h"
#include "platform/text/decimal_text.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs `read`; false when the program ended, which it may only with error 106.
template <typename Read>
bool ReadsOr106(Read read) {
  try {
    read();
  } catch (const testing_support::ProgramEnded& end) {
    fuzz_support::Check(end.code == platform::kDosInvalidNumber,
                        "a file that cannot be read ends with error 106");
    return false;
  }
  return true;
}

bool SameOptions(const GameOptions& a, const GameOptions& b) {
  return a.GameEnd == b.GameEnd && a.AllowQuestions == b.AllowQuestions &&
         a.AnsiBulletinFile == b.AnsiBulletinFile && a.AsciiBulletinFile == b.AsciiBulletinFile &&
         a.BbsBulletinFile == b.BbsBulletinFile && a.MaxMakeups == b.MaxMakeups;
}

bool SameHistory(const History& a, const History& b) {
  return a.BestName == b.BestName && a.BestScore == b.BestScore &&
         a.LastWinnerName == b.LastWinnerName && a.LastWinnerScore == b.LastWinnerScore &&
         a.CheckMonth == b.CheckMonth && a.CheckDay == b.CheckDay;
}

void CheckOptions(std::string_view file) {
  const GameFiles here;
  GameOptions read;
  fuzz_support::WriteFile(kOptionsFile, file);
  if (!ReadsOr106([&] { read = ReadGameOptions(here).value(); })) return;

  // The eight lines as a sysop would write them (lines 3 and 7 are not used).
  const GameOptions& o = read;
  const DecimalText makeups(o.MaxMakeups);
  std::string written;
  for (std::string_view line :
       {o.GameEnd.view(), o.AllowQuestions.view(), std::string_view(), o.AnsiBulletinFile.view(),
        o.AsciiBulletinFile.view(), o.BbsBulletinFile.view(), std::string_view(), makeups.view()}) {
    written.append(line);
    written.append("\r\n");
  }
  fuzz_support::WriteFile(kOptionsFile, written);
  GameOptions again;
  fuzz_support::Check(ReadsOr106([&] { again = ReadGameOptions(here).value(); }) && SameOptions(again, read),
                      "the options written back read as the same");
}

// Also the all-time best taken from a player record whose name holds any bytes (`leader_name`).
void CheckHistory(std::string_view file, std::string_view leader_name) {
  const GameFiles here;
  History read;
  fuzz_support::WriteFile(kHistoryFile, file);
  if (!ReadsOr106([&] { read = ReadHistory(here); })) return;
  // The names are written with their control characters as blanks.
  History written = read;
  ControlsToBlanks(read.BestName);
  ControlsToBlanks(read.LastWinnerName);
  WriteHistory(here, written);
  History again;
  fuzz_support::Check(ReadsOr106([&] { again = ReadHistory(here); }) && SameHistory(again, read) &&
                          SameHistory(written, read),
                      "the history written back reads as the same");

  PlayerRecord leader;
  leader.Name = leader_name;
  leader.Score = read.BestScore == INT32_MAX ? read.BestScore : read.BestScore + 1;
  WriteHistoryWithLeader(here, &leader);
  ControlsToBlanks(leader.Name);
  fuzz_support::Check(
      ReadsOr106([&] { again = ReadHistory(here); }) && again.BestScore == leader.Score &&
          (leader.Score == read.BestScore || again.BestName == leader.Name.view()),
      "a new all-time best reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::FreshProgram();
  fuzz_support::InputParts input(data, size);
  if (input.TakeByte() % 2 == 0) {
    CheckOptions(input.rest());
  } else {
    CheckHistory(input.rest(), input.rest().substr(0, 25));
  }
  return 0;
}
