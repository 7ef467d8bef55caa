// The 234-byte QuestionRecord, apart from the banks, so the sysop tool links it alone.
#include "game/data/little_endian.h"
#include "game/data/question_bank.h"

namespace {
// QuestionRecord layout: four string fields, each a length byte and its text.
constexpr std::size_t kCategoryAt = 0;  // 1 + 20
constexpr std::size_t kQuestionAt = 21;  // 1 + 70
constexpr std::size_t kCluesAt = 92;     // 1 + 70
constexpr std::size_t kAnswerAt = 163;   // 1 + 70
}  // namespace

void EncodeQuestionRecord(const QuestionRecord& record, std::uint8_t* out) {
  PutString(out + kCategoryAt, record.Category);
  PutString(out + kQuestionAt, record.Question);
  PutString(out + kCluesAt, record.Clues);
  PutString(out + kAnswerAt, record.Answer);
}

QuestionRecord DecodeQuestionRecord(const std::uint8_t* in) {
  QuestionRecord record;
  record.Category = GetString<20>(in + kCategoryAt);
  record.Question = GetString<70>(in + kQuestionAt);
  record.Clues = GetString<70>(in + kCluesAt);
  record.Answer = GetString<70>(in + kAnswerAt);
  return record;
}
