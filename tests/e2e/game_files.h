// The game's files as the end-to-end tests write and read them. The record layouts are written
// here from the file formats themselves, not taken from the game's headers, so that these tests
// check on their own the bytes the program stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// A question record: four strings, each a length byte and its characters.
constexpr std::size_t kQuestionRecordSize = 234;
constexpr std::size_t kCategoryAt = 0;
constexpr std::size_t kQuestionAt = 21;
constexpr std::size_t kCluesAt = 92;
constexpr std::size_t kAnswerAt = 163;

// A player record: the name as a length byte and up to 25 characters, then little-endian numbers.
constexpr std::size_t kPlayerRecordSize = 40;
constexpr std::size_t kNameAt = 0;
constexpr std::size_t kNameMax = 25;
constexpr std::size_t kMonthAt = 26;        // 2 bytes
constexpr std::size_t kDayAt = 28;          // 2 bytes
constexpr std::size_t kYearAt = 30;         // 2 bytes
constexpr std::size_t kScoreAt = 32;        // 4 bytes, signed
constexpr std::size_t kDaysPlayedAt = 36;   // 2 bytes
constexpr std::size_t kMakeupsAt = 38;      // 2 bytes

// The claim journal: two slots, each a 4-byte sequence number, the three 2-byte pointers (M, T,
// F) and a 4-byte check, the 32-bit FNV-1a of the ten bytes before it.
constexpr std::size_t kJournalSlotSize = 14;
struct JournalEntry {
  bool whole = false;  // false: no slot holds a whole entry
  std::int64_t sequence = 0;
  int next[3] = {0, 0, 0};
};
// The whole entry of the higher sequence number in a journal's bytes.
JournalEntry LatestJournalEntry(const std::string& file);

// The whole file; "<missing>" when it cannot be opened.
std::string ReadFile(const std::string& path);
// Makes the file hold exactly `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);

// Writes `text` as a length byte and its characters at `offset`.
void PutText(std::string& record, std::size_t offset, const std::string& text);
// Writes the low `bytes` bytes of `value` at `offset`, least significant first.
void PutLittleEndian(std::string& record, std::size_t offset, std::int64_t value, int bytes);
// The signed number of `bytes` bytes at `offset`, least significant first.
std::int64_t GetLittleEndian(const std::string& record, std::size_t offset, int bytes);

std::string QuestionRecord(const std::string& category, const std::string& question,
                           const std::string& clues, const std::string& answer);

struct Player {
  std::string name;
  int month = 0, day = 0, year = 0;
  std::int64_t score = 0;
  int days_played = 0;
  int makeups = 0;
  bool operator==(const Player&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Player& p);

std::string PlayerRecord(const Player& p);
// The whole records of a player file's bytes (a partial record at the end is left out).
std::vector<Player> ReadPlayers(const std::string& file);

// Banks of one question each for the turn the tests play: "What is the capital of France?"
// (answer b), "Water boils at 100 C at sea level." (T) and "Who wrote Hamlet?" (Shakespeare).
// `more_multiple_choice`, question records, follows the first bank's question.
void WriteTurnBanks(const std::string& directory, const std::string& more_multiple_choice = "");

// The history file: the best game's winner and score, the last game's, and the month and day
// of the last end-of-game check.
std::string HistoryText(const std::string& best, std::int64_t best_score, const std::string& last,
                        std::int64_t last_score, int month, int day);

}  // namespace e2e
