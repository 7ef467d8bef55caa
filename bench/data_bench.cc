// Game data costs: one save into a player file of 10,000 players beside the time to copy that
// file once, a logon's scan of 1,000,000 players beside one read of that file and the day's
// turn's re-check of one of them, the three bulletins written once, and the cost of claiming a
// turn's three questions.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "door/session/door_session.h"
#include "game/play/bulletins.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/question_bank.h"
#include "platform/files/dos_file.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 10000;
constexpr int kScanPlayers = 1000000;
constexpr int kRuns = 20;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PlayerFile(int players) {
  std::string bytes(static_cast<std::size_t>(players) * kPlayerRecordSize, '\0');
  for (int i = 0; i < players; ++i) {
    PlayerRecord record;
    record.Name = "PLAYER " + std::to_string(i);
    record.Score = (players - i) * 100;
    record.Month = 12;
    record.Day = 1;
    record.Year = 2026;
    EncodePlayerRecord(record, reinterpret_cast<std::uint8_t*>(bytes.data()) + static_cast<std::size_t>(i) * kPlayerRecordSize);
  }
  return bytes;
}

// Reads the whole file once in blocks of 1 MiB, as plainly as it can be read.
void ReadOnce(const char* name) {
  static char block[1 << 20];
  int fd = open(name, O_RDONLY);
  if (fd < 0) std::exit(1);
  while (read(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

// The fastest of the runs: the least disturbed by the rest of the machine.
template <typename Body>
double Best(Body body) {
  double best = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    Clock::time_point start = Clock::now();
    body();
    double ms = Milliseconds(Clock::now() - start);
    if (ms < best) best = ms;
  }
  return best;
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quizlord-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  std::filesystem::current_path(dir);
  WriteFile("options.cfg", "0\r\nY\r\n\r\n0\r\n0\r\n0\r\n\r\n2\r\n");
  // A logon's scan of a large file for a caller not in it (the longest scan), beside one read
  // of the same file; both from the page cache, which the first runs fill.
  WriteFile("user.dat", PlayerFile(kScanPlayers));
  const double read_ms = Best([] { ReadOnce("user.dat"); });
  bool scan_found = false;
  const double scan_ms = Best([&scan_found] {
    scan_found |= ReadGameData(GameFiles(), "NOT A PLAYER", platform::CalendarDate{2026, 12, 1}).Found;
  });
  if (scan_found) return 1;
  const std::string scan_players = std::to_string(kScanPlayers);
  bench::Report("data.scan_read_ms", "one read of a user.dat of " + scan_players + " players, best", read_ms, "ms");
  bench::Report("data.logon_scan_ms", "logon scan (ReadGameData) of those players, best", scan_ms, "ms");
  bench::Report("data.logon_scan_ratio", "logon scan / one read of the file", scan_ms / read_ms, "x",
                bench::AtMost(3));
  // The day's turn's re-check of a caller half way down that file, where the logon found it:
  // one block read around that place instead of the scan.
  constexpr std::int32_t kMiddle = kScanPlayers / 2;
  bool recheck_missed = false;
  const double recheck_ms = Best([&recheck_missed] {
    const CallerRecord caller = ReadCallerRecord(GameFiles(), "PLAYER " + std::to_string(kMiddle),
                                                 platform::CalendarDate{2026, 12, 1}, kMiddle);
    recheck_missed |= caller.Index != kMiddle;
  });
  if (recheck_missed) return 1;
  bench::Report("data.turn_recheck_ms",
                "turn's re-check (ReadCallerRecord) of a caller among them, best", recheck_ms,
                "ms");

  const std::string players = PlayerFile(kPlayers);
  WriteFile("user.dat", players);

  // A caller in the middle of the file moves up a little: the whole file is rewritten.
  Door().UserName = "PLAYER 5000";
  LoadGameData();
  const double save_ms = Best([] {
    Game().Player.Score += 1;
    SavePlayer();
  });

  // The same bytes copied once, plainly and with the same care for the disk as the save
  // (data synced, then renamed over the old file).
  const double copy_ms = Best([] { std::filesystem::copy_file("user.dat", "copy.dat", std::filesystem::copy_options::overwrite_existing); });
  const double durable_copy_ms = Best([] {
    std::filesystem::copy_file("user.dat", "copy.tmp", std::filesystem::copy_options::overwrite_existing);
    platform::ReplaceDosFile("copy.tmp", "copy.dat");
  });

  const std::string players_text = std::to_string(kPlayers);
  bench::Report("data.save_player_ms", "SavePlayer alone, " + players_text + " players, best of " + std::to_string(kRuns),
                save_ms, "ms");
  bench::Report("data.copy_ms", "plain copy of that user.dat, best", copy_ms, "ms");
  bench::Report("data.durable_copy_ms", "copy synced and renamed into place, best", durable_copy_ms, "ms");

  // The three bulletins written once, their top ten read from the player file.
  Game().Options.AnsiBulletinFile = "topten.ans";
  Game().Options.AsciiBulletinFile = "topten.asc";
  Game().Options.BbsBulletinFile = "topten.bbs";
  const double bulletins_ms = Best([] { WriteBulletins(); });
  bench::Report("data.bulletins_ms", "write the three bulletins (WriteBulletins)", bulletins_ms, "ms");

  // Questions: a bank of 500, fetched in turn as the turns do (the banks opened every time).
  std::vector<QuestionRecord> bank(500);
  std::string bank_bytes(bank.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < bank.size(); ++i) {
    bank[i].Question = "Question number " + std::to_string(i);
    EncodeQuestionRecord(bank[i], reinterpret_cast<std::uint8_t*>(bank_bytes.data()) + i * kQuestionRecordSize);
  }
  for (const char* name : {"mques.dat", "tques.dat", "fques.dat"}) WriteFile(name, bank_bytes);
  // Each claim takes a turn's three questions: the pointers read under the lock, the journal's
  // entry written and synced, the three pointer files replaced without a sync.
  constexpr int kClaims = 2000;
  QuestionRecord questions[kQuestionKinds];
  Clock::time_point start = Clock::now();
  for (int i = 0; i < kClaims; ++i) ClaimTurnQuestions(questions);
  const double claim_us = Milliseconds(Clock::now() - start) * 1000.0 / kClaims;
  bench::Report("data.claim_questions_us",
                "claim a turn's three questions (banks opened, journal synced)", claim_us, "us");

  std::filesystem::current_path(dir.parent_path());
  std::filesystem::remove_all(dir);
  return 0;
}
