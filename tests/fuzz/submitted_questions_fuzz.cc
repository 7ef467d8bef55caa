// The sysop's review over any submitted-question file and any keys: the review ends without a
// fault or a run-time error, and each entry of the file ends up in the bank or still waiting
// (or, killed with K and Y, in neither), never in both and never out of its order; without a
// kill none is lost. A left-over "ques.add" of any bytes is finished or refused with an I/O
// error, never a fault.
// Input: the first byte picks the kind and, in bit 7, whether a kill may be confirmed; then the
// keys, "#FILE#", the submitted file, and after "#ADD#" the "ques.add" left behind (none when
// the part is missing).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/store/game_files.h"
#include "game/store/question_bank.h"
#include "game/store/submitted_question.h"
#include "game/sysop/question_adder.h"
#include "platform/files/dos_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/temp_dir.h"

namespace {

bool SameRecord(const QuestionRecord& a, const QuestionRecord& b) {
  return a.Category == b.Category && a.Question == b.Question && a.Clues == b.Clues &&
         a.Answer == b.Answer;
}

// The entries of a submitted file, as records.
std::vector<QuestionRecord> SubmittedRecords(const char* name) {
  std::vector<QuestionRecord> records;
  platform::TextFile file;
  if (file.OpenRead(name) != platform::kDosOk) return records;
  SubmittedQuestion entry;
  while (ReadSubmittedEntry(file, entry)) records.push_back(RecordOfEntry(entry));
  file.Close();
  return records;
}

std::vector<QuestionRecord> BankRecords(const char* name) {
  std::vector<QuestionRecord> records;
  const std::string bytes = testing_support::ReadHostFile(name);
  for (std::size_t at = 0; at + kQuestionRecordSize <= bytes.size(); at += kQuestionRecordSize) {
    records.push_back(
        DecodeQuestionRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
  }
  return records;
}

using Records = std::vector<QuestionRecord>;

bool IsSubsequence(const Records& part, const Records& whole) {
  std::size_t at = 0;
  for (const QuestionRecord& record : whole) {
    if (at < part.size() && SameRecord(part[at], record)) ++at;
  }
  return at == part.size();
}

// Whether `whole` is `a` and `b` interleaved, each in its order, with nothing left over.
bool IsInterleaving(const Records& a, const Records& b, const Records& whole) {
  if (a.size() + b.size() != whole.size()) return false;
  // can[j]: the first i + j entries of `whole` are a[0..i) and b[0..j) interleaved.
  std::vector<bool> can(b.size() + 1, false);
  for (std::size_t i = 0; i <= a.size(); ++i) {
    for (std::size_t j = 0; j <= b.size(); ++j) {
      if (i == 0 && j == 0) {
        can[j] = true;
        continue;
      }
      const QuestionRecord& next = whole[i + j - 1];
      const bool from_a = i > 0 && can[j] && SameRecord(a[i - 1], next);
      const bool from_b = j > 0 && can[j - 1] && SameRecord(b[j - 1], next);
      can[j] = from_a || from_b;
    }
  }
  return can[b.size()];
}

Records WithQuestion(const Records& records) {
  Records kept;
  for (const QuestionRecord& record : records) {
    if (!record.Question.empty()) kept.push_back(record);
  }
  return kept;
}

// The review's keys: decisions mostly, so that it gets through the entries.
std::string ReviewKeys(std::string_view bytes, bool may_kill) {
  constexpr std::string_view kKeys = "NAKxnakQ";
  std::string keys;
  for (char c : bytes) {
    const auto pick = static_cast<unsigned char>(c);
    keys.push_back(may_kill && pick % 16 == 15 ? 'Y' : kKeys[pick % 32 == 31 ? 7 : pick % 7]);
  }
  return keys + "QQ";  // the last Q may answer a K
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::FreshProgram();
  for (const char* name : {kBankFiles[0], kBankFiles[1], kBankFiles[2], kSubmittedQuestionFiles[0],
                           kSubmittedQuestionFiles[1], kSubmittedQuestionFiles[2],
                           kKeptQuestionsFile, kAddJournalFile}) {
    platform::DeleteDosFile(name);
  }
  fuzz_support::InputParts input(data, size);
  const std::uint8_t flags = input.TakeByte();
  const int kind = flags % kQuestionKinds;
  const bool may_kill = (flags & 0x80) != 0;
  const std::string keys = ReviewKeys(input.Next("#FILE#"), may_kill);
  const std::string_view submitted = input.Next("#ADD#");
  const bool cut_off = !input.rest().empty();
  fuzz_support::WriteFile(kSubmittedQuestionFiles[kind], submitted);
  if (cut_off) {
    // As a kill between the bank and the submitted file leaves them.
    fuzz_support::WriteFile(kAddJournalFile, input.rest());
    fuzz_support::WriteFile(kKeptQuestionsFile, submitted);
  }
  const Records before = SubmittedRecords(kSubmittedQuestionFiles[kind]);

  fuzz_support::Keyboard().Type(keys);
  try {
    RunQuestionAdder(static_cast<QuestionKind>(kind));
  } catch (const testing_support::ProgramEnded& end) {
    fuzz_support::Check(cut_off && end.code != 0, "the review ends only at an unreadable ques.add");
    return 0;
  }
  if (cut_off) return 0;

  const Records waiting = SubmittedRecords(kSubmittedQuestionFiles[kind]);
  const Records added = BankRecords(kBankFiles[kind]);
  fuzz_support::Check(IsSubsequence(waiting, before), "the entries still waiting, in their order");
  fuzz_support::Check(IsSubsequence(added, before), "the entries added, in their order");
  if (may_kill) {
    fuzz_support::Check(waiting.size() + added.size() <= before.size(),
                        "no entry both added and waiting");
  } else {
    // A on an entry without a question takes it out without adding it.
    fuzz_support::Check(IsInterleaving(WithQuestion(waiting), added, WithQuestion(before)),
                        "each entry added or waiting, once");
  }
  fuzz_support::Check(testing_support::ReadHostFile(kKeptQuestionsFile) == "<missing>" &&
                          testing_support::ReadHostFile(kAddJournalFile) == "<missing>",
                      "no file of the review's steps left behind");
  return 0;
}
