// The question records' readers over any bank and pointer file: a claim gives a record whose
// fields encode and decode to themselves and leaves the pointer just past a record of the bank
// (the claimed one), or ends
// the program with a DOS error; the entry reader takes any text apart without a fault.
// Input: the first byte picks the kind; then the pointer file's text, optionally "#JOURNAL#" and
// the claim journal's bytes, then "#BANK#" and the bank's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/game_files.h"
#include "game/store/question_bank.h"
#include "game/store/question_entry.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::string_view kJournalMark = "#JOURNAL#";

bool SameRecord(const QuestionRecord& a, const QuestionRecord& b) {
  return a.Category == b.Category && a.Question == b.Question && a.Clues == b.Clues && a.Answer == b.Answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::FreshProgram();
  fuzz_support::InputParts input(data, size);
  const int kind = input.TakeByte() % kQuestionKinds;
  // The pointer file's text, then (after "#JOURNAL#", when there) the claim journal's bytes.
  std::string_view pointer = input.Next("#BANK#");
  const std::size_t journal_at = pointer.find(kJournalMark);
  std::remove(kPointerJournalFile);
  if (journal_at != std::string_view::npos) {
    fuzz_support::WriteFile(kPointerJournalFile, pointer.substr(journal_at + kJournalMark.size()));
    pointer = pointer.substr(0, journal_at);
  }
  const std::string_view bank = input.rest();
  for (int k = 0; k < kQuestionKinds; ++k) {
    fuzz_support::WriteFile(kPointerFiles[k], k == kind ? pointer : std::string_view("0\r\n"));
    fuzz_support::WriteFile(kBankFiles[k], k == kind ? bank : std::string_view(std::string(kQuestionRecordSize, '\0')));
  }

  QuestionRecord records[kQuestionKinds];
  bool ended = fuzz_support::Ends([&] { ClaimTurnQuestions(records); });
  if (!ended) {
    // The claim takes its record: the pointer is left just past it, on the next to ask.
    const std::int16_t next = Game().NextQuestion[kind];
    fuzz_support::Check(next >= 1 && static_cast<std::size_t>(next) <= bank.size() / kQuestionRecordSize,
                        "the pointer just past a record of the bank");
    std::uint8_t encoded[kQuestionRecordSize];
    EncodeQuestionRecord(records[kind], encoded);
    fuzz_support::Check(SameRecord(DecodeQuestionRecord(encoded), records[kind]),
                        "a claimed record encodes to itself");
    // What the claim wrote is what the next turn reads.
    std::int16_t read[kQuestionKinds];
    LoadQuestionPointers(GameFiles(), read);
    fuzz_support::Check(read[kind] == next, "the pointer reads back as claimed");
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
