// The 234-byte QuestionRecord, apart from the banks, so the sysop tool links it alone.
#include "game/store/question_bank.h"
#include "platform/text/byte_codec.h"

void EncodeQuestionRecord(const QuestionRecord& record, std::uint8_t* out) {
  PutString(out + kCategoryField.at, record.Category);
  PutString(out + kQuestionField.at, record.Question);
  PutString(out + kCluesField.at, record.Clues);
  PutString(out + kAnswerField.at, record.Answer);
}

QuestionRecord DecodeQuestionRecord(const std::uint8_t* in) {
  QuestionRecord record;
  record.Category = GetString<20>(in + kCategoryField.at);
  record.Question = GetString<70>(in + kQuestionField.at);
  record.Clues = GetString<70>(in + kCluesField.at);
  record.Answer = GetString<70>(in + kAnswerField.at);
  return record;
}
