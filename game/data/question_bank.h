// Question banks of 234-byte records, one per kind, with shared next-question pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// Reads the three pointer files into Game().NextQuestion; a missing one is created holding 0.
void LoadQuestionPointers();
// Makes `text` the whole content of the kind's pointer file in one step, under the shared files'
// lock: a new file is written and renamed over the old one, so that a kill leaves the old pointer
// or the new one, never an empty file. A failure ends the program.
void WriteQuestionPointerFile(QuestionKind kind, std::string_view text);
// The sysop's pointer reset: the kind's pointer file holds `next` as one line (CR LF), written as
// WriteQuestionPointerFile writes.
void WriteQuestionPointer(QuestionKind kind, std::int16_t next);
// Claims the question to ask for `kind`: under the shared files' lock, the kind's pointer is read
// from its file, that record is read (record 0 when it cannot be, as past the end of the bank), and
// the index after it is written back at once. Game().NextQuestion of the kind then holds that
// index. A missing bank ends the program with status 1, an empty one with I/O error 100.
QuestionRecord FetchQuestion(QuestionKind kind);
