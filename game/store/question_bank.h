// Question banks of 234-byte records, one per kind, with shared next-question pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/store/game_files.h"
#include "game/store/turns_in_play.h"
#include "platform/text/fixed_string.h"

enum class QuestionKind : int { kMultipleChoice = 0, kTrueFalse = 1, kFillInTheBlank = 2 };
constexpr int kQuestionKinds = 3;

struct QuestionRecord {
  FixedString<20> Category;
  FixedString<70> Question;
  FixedString<70> Clues;
  FixedString<70> Answer;
};

// The record on disk: the four string fields in order, each a length byte and its text.
struct QuestionField {
  std::size_t at;        // the length byte's offset
  std::size_t capacity;  // the most text bytes that follow it
};
constexpr QuestionField kCategoryField = {0, 20};
constexpr QuestionField kQuestionField = {21, 70};
constexpr QuestionField kCluesField = {92, 70};
constexpr QuestionField kAnswerField = {163, 70};
constexpr QuestionField kQuestionFields[] = {kCategoryField, kQuestionField, kCluesField, kAnswerField};
constexpr std::size_t kQuestionRecordSize = 234;
constexpr std::int32_t kMaxBankRecords = 32768;  // records 0..32767: all that a 16-bit next-question pointer reaches
static_assert(kQuestionField.at == kCategoryField.at + 1 + kCategoryField.capacity &&
                  kCluesField.at == kQuestionField.at + 1 + kQuestionField.capacity &&
                  kAnswerField.at == kCluesField.at + 1 + kCluesField.capacity &&
                  kQuestionRecordSize == kAnswerField.at + 1 + kAnswerField.capacity,
              "the fields follow each other and fill the record");
static_assert(decltype(QuestionRecord::Category)::kCapacity == kCategoryField.capacity &&
                  decltype(QuestionRecord::Question)::kCapacity == kQuestionField.capacity &&
                  decltype(QuestionRecord::Clues)::kCapacity == kCluesField.capacity &&
                  decltype(QuestionRecord::Answer)::kCapacity == kAnswerField.capacity,
              "each field holds what its string holds");

void EncodeQuestionRecord(const QuestionRecord& record, std::uint8_t* out);  // 234 bytes
QuestionRecord DecodeQuestionRecord(const std::uint8_t* in);                  // 234 bytes

// The next-question pointers. Each kind's pointer is the number its pointer file holds. A file
// that is missing or holds no number at all (empty, blanks or NUL bytes alone: what a power loss
// leaves of a file whose rename reached the disk and whose data did not) gives instead the
// pointer of the claim journal's latest entry (pointer_journal.h), or 0 when there is none. So a
// pointer file with a number wins over the journal: the sysop's reset, written and synced, too.

// Reads the directory's three pointers into `next` (M, T, F), under the shared lock; a missing
// pointer file is created holding its pointer.
void LoadQuestionPointers(const GameFiles& files, std::int16_t (&next)[kQuestionKinds]);
// Makes `text` the whole content of the kind's pointer file in one step, under the shared lock:
// a new file is written, synced and renamed over the old one, and the directory synced, so that a
// kill or a power loss leaves the old pointer or the new one, never an empty file. A failure ends
// the program.
void WriteQuestionPointerFile(const GameFiles& files, QuestionKind kind, std::string_view text);
// The sysop's pointer reset: the kind's pointer file holds `next` as one line (CR LF), written as
// WriteQuestionPointerFile writes.
void WriteQuestionPointer(const GameFiles& files, QuestionKind kind, std::int16_t next);
// Claims a turn's three questions, one of each kind, in one hold of the shared lock: each kind's
// pointer is read, its record read (record 0 when it cannot be, as past the end of the bank), and
// the indexes after them are written back before the questions are returned; `next` then holds
// those indexes. The claim is the journal's new entry, synced; the pointer files follow it
// without a sync. So a caller who hangs up has used all three questions, and after a power loss
// a pointer file is whole: its old number, its new one, or (empty) the journal's. Returns nullptr
// once claimed. A bank that cannot be opened stops the claim before anything is read or written:
// the message for the caller comes back ("Error reading MQUES.DAT file!", of the first such
// bank). An empty bank ends the program with I/O error 100, also before anything is written.
// With `turn`, the turn is put in play (turns_in_play.h) in the same sync: from now on it counts,
// however it ends.
[[nodiscard]] const char* ClaimQuestions(const GameFiles& files,
                                         QuestionRecord (&questions)[kQuestionKinds],
                                         std::int16_t (&next)[kQuestionKinds],
                                         TurnClaim* turn = nullptr);
