// The question records' readers over any bank and pointer file: a fetch gives a record whose
// fields encode and decode to themselves and leaves the pointer just past a record of the bank
// (the claimed one), or ends
// the program with a DOS error; the entry reader takes any text apart without a fault.
// Input: the first byte picks the kind; then the pointer file's text, "#BANK#", the bank's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/data/game_files.h"
#include "game/data/game_state.h"
#include "game/data/question_bank.h"
#include "game/data/question_entry.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool SameRecord(const QuestionRecord& a, const QuestionRecord& b) {
  return a.Category == b.Category && a.Question == b.Question && a.Clues == b.Clues && a.Answer == b.Answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::FreshProgram();
  fuzz_support::InputParts input(data, size);
  const int kind = input.TakeByte() % kQuestionKinds;
  const std::string_view pointer = input.Next("#BANK#");
  const std::string_view bank = input.rest();
  for (int k = 0; k < kQuestionKinds; ++k) {
    fuzz_support::WriteFile(kPointerFiles[k], k == kind ? pointer : std::string_view("0\r\n"));
    fuzz_support::WriteFile(kBankFiles[k], k == kind ? bank : std::string_view(std::string(kQuestionRecordSize, '\0')));
  }

  QuestionRecord record;
  bool ended = fuzz_support::Ends([&] {
    LoadQuestionPointers();
    record = FetchQuestion(static_cast<QuestionKind>(kind));
  });
  if (!ended) {
    // The fetch claims its record: the pointer is left just past it, on the next to ask.
    const std::int16_t next = Game().NextQuestion[kind];
    fuzz_support::Check(next >= 1 && static_cast<std::size_t>(next) <= bank.size() / kQuestionRecordSize,
                        "the pointer just past a record of the bank");
    std::uint8_t encoded[kQuestionRecordSize];
    EncodeQuestionRecord(record, encoded);
    fuzz_support::Check(SameRecord(DecodeQuestionRecord(encoded), record), "a fetched record encodes to itself");
  }

  // The five-line entries of the sysop's question text.
  std::string_view text = input.rest();
  QuestionEntry entry;
  for (std::size_t left = text.size(); NextQuestionEntry(text, entry); left = text.size()) {
    fuzz_support::Check(text.size() < left, "every entry taken moves on");
    QuestionFault(static_cast<QuestionKind>(kind), entry.record);
  }
  return 0;
}
