// Question banks of 234-byte records, one per kind, with shared next-question pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fixed_string.h"

enum class QuestionKind : int { kMultipleChoice = 0, kTrueFalse = 1, kFillInTheBlank = 2 };
constexpr int kQuestionKinds = 3;

struct QuestionRecord {
  FixedString<20> Category;
  FixedString<70> Question;
  FixedString<70> Clues;
  FixedString<70> Answer;
};

constexpr std::size_t kQuestionRecordSize = 234;

void EncodeQuestionRecord(const QuestionRecord& record, std::uint8_t* out);  // 234 bytes
QuestionRecord DecodeQuestionRecord(const std::uint8_t* in);                  // 234 bytes

void LoadQuestionPointers();
void SaveQuestionPointers();
// Sets the pointer file of `kind` to `next` (one line, CR LF), under the node lock; the next turn
// reads it. An I/O failure ends the program.
void WriteQuestionPointer(QuestionKind kind, std::int16_t next);
// The record to ask for `kind` (may wrap Game().NextQuestion of that kind to 0).
QuestionRecord FetchQuestion(QuestionKind kind);
