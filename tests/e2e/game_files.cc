/*
 * Builds and reads back the game's data files for the tests, byte by byte, without going through
 * the door's own code. Records are fixed-size strings filled with zeros, into which texts go with
 * a length byte in front and numbers go low byte first. Since each record has its full size, a
 * bank or player file is just records joined end to end. The readers undo the same layout, so a
 * test can seed a directory, run the door and compare what it left.
 */
#include "tests/e2e/game_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace e2e {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are handed over before
  // the caller starts a door. A failed write is not reported.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void PutText(std::string& record, std::size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  // As many bytes are replaced as are put in, so the record keeps its size as long as the text
  // fits behind its length byte. Nothing is cut here: the caller keeps texts within their field.
  record.replace(offset + 1, text.size(), text);
}

void PutLittleEndian(std::string& record, std::size_t offset, std::int64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::int64_t GetLittleEndian(const std::string& record, std::size_t offset, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(record[offset + i]);
  // Two bytes FF FF give 65535; bit 15 is set, so 65536 is taken off and the result is -1. The
  // shift needs `bytes` below 8.
  if (value & (std::uint64_t{1} << (8 * bytes - 1))) value -= std::uint64_t{1} << (8 * bytes);  // signed
  return static_cast<std::int64_t>(value);
}

JournalEntry LatestJournalEntry(const std::string& file) {
  JournalEntry latest;
  for (std::size_t at = 0; at + kJournalSlotSize <= file.size() && at < 2 * kJournalSlotSize;
       at += kJournalSlotSize) {
    // 32-bit FNV-1a over the slot's first 10 bytes: the sequence (4) and three pointers (2 each).
    // The stored hash follows at 10, so a half-written slot fails the comparison and is skipped.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < 10; ++i)
      hash = (hash ^ static_cast<unsigned char>(file[at + i])) * 16777619u;
    if (static_cast<std::uint32_t>(GetLittleEndian(file, at + 10, 4)) != hash) continue;
    // The cast undoes the sign extension, so sequences from 2^31 up still compare as larger.
    const std::int64_t sequence = static_cast<std::uint32_t>(GetLittleEndian(file, at, 4));
    if (latest.whole && sequence <= latest.sequence) continue;  // the tests' sequences never wrap
    latest.whole = true;
    latest.sequence = sequence;
    for (int kind = 0; kind < 3; ++kind)
      latest.next[kind] = static_cast<int>(GetLittleEndian(file, at + 4 + 2 * kind, 2));
  }
  return latest;
}

std::string QuestionRecord(const std::string& category, const std::string& question,
                           const std::string& clues, const std::string& answer) {
  std::string record(kQuestionRecordSize, '\0');
  PutText(record, kCategoryAt, category);
  PutText(record, kQuestionAt, question);
  PutText(record, kCluesAt, clues);
  PutText(record, kAnswerAt, answer);
  return record;
}

std::ostream& operator<<(std::ostream& out, const Player& p) {
  return out << p.name << " " << p.month << "/" << p.day << "/" << p.year << " score " << p.score
             << " days " << p.days_played << " makeups " << p.makeups;
}

std::string PlayerRecord(const Player& p) {
  std::string record(kPlayerRecordSize, '\0');
  PutText(record, kNameAt, p.name);
  PutLittleEndian(record, kMonthAt, p.month, 2);
  PutLittleEndian(record, kDayAt, p.day, 2);
  PutLittleEndian(record, kYearAt, p.year, 2);
  PutLittleEndian(record, kScoreAt, p.score, 4);
  PutLittleEndian(record, kDaysPlayedAt, p.days_played, 2);
  PutLittleEndian(record, kMakeupsAt, p.makeups, 2);
  return record;
}

std::vector<Player> ReadPlayers(const std::string& file) {
  std::vector<Player> players;
  // A partial record at the end is left out.
  for (std::size_t at = 0; at + kPlayerRecordSize <= file.size(); at += kPlayerRecordSize) {
    const std::string r = file.substr(at, kPlayerRecordSize);
    // The length byte is capped so that a damaged one cannot pull the following fields into the
    // name.
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(r[kNameAt]), kNameMax);
    players.push_back({r.substr(kNameAt + 1, length), static_cast<int>(GetLittleEndian(r, kMonthAt, 2)),
                       static_cast<int>(GetLittleEndian(r, kDayAt, 2)),
                       static_cast<int>(GetLittleEndian(r, kYearAt, 2)), GetLittleEndian(r, kScoreAt, 4),
                       static_cast<int>(GetLittleEndian(r, kDaysPlayedAt, 2)),
                       static_cast<int>(GetLittleEndian(r, kMakeupsAt, 2))});
  }
  return players;
}

void WriteTurnBanks(const std::string& directory, const std::string& more_multiple_choice) {
  WriteFile(directory + "/mques.dat",
            QuestionRecord("Geography", "What is the capital of France?", "a) Berlin  b) Paris  c) Rome", "b") +
                more_multiple_choice);
  WriteFile(directory + "/tques.dat", QuestionRecord("Science", "Water boils at 100 C at sea level.", "T or F", "T"));
  WriteFile(directory + "/fques.dat", QuestionRecord("Literature", "Who wrote Hamlet?", "***********", "Shakespeare"));
}

std::string HistoryText(const std::string& best, std::int64_t best_score, const std::string& last,
                        std::int64_t last_score, int month, int day) {
  return best + "\r\n" + std::to_string(best_score) + "\r\n" + last + "\r\n" + std::to_string(last_score) +
         "\r\n" + std::to_string(month) + "\r\n" + std::to_string(day) + "\r\n";
}

}  // namespace e2e
