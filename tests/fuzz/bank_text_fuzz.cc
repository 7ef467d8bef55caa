// The bank tool's text over any bytes. Code page 437: a converted text holds no control code
// and converts back to the same bytes, a refused one keeps exactly the characters before the
// fault, and no fault's description prints a control code; any bytes but control codes go to
// UTF-8 and back unchanged. Entries: each fault is placed on a line of its entry, in the text's
// order, and entries read without a fault are written and read back as the same records.
// Input: the first byte picks the kind the entries are checked for (M, T, F or none); the rest
// is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tools/cp437_text.h"
#include "tools/entry_text.h"

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool HoldsControl(std::string_view text) {
  for (char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool SameRecord(const QuestionRecord& a, const QuestionRecord& b) {
  return a.Category == b.Category && a.Question == b.Question && a.Clues == b.Clues &&
         a.Answer == b.Answer;
}

void CheckCp437(std::string_view text) {
  std::string cp437;
  TextFault fault;
  if (Utf8ToCp437(text, cp437, fault)) {
    fuzz_support::Check(fault.kind == TextFault::Kind::kNone, "no fault on success");
    fuzz_support::Check(!HoldsControl(cp437), "no control code stored");
    std::string again;
    fuzz_support::Check(Utf8ToCp437(Cp437ToUtf8Text(cp437), again, fault) && again == cp437,
                        "stored text converts back to itself");
  } else {
    fuzz_support::Check(fault.kind != TextFault::Kind::kNone, "a refusal names its fault");
    fuzz_support::Check(fault.column == cp437.size() + 1, "the characters before the fault kept");
    fuzz_support::Check(!HoldsControl(DescribeTextFault(fault)),
                        "no control code in the description");
  }

  // Any code page 437 text without control codes, through UTF-8 and back.
  std::string stored;
  for (char c : text) {
    if (!IsControl(static_cast<unsigned char>(c))) stored.push_back(c);
  }
  fuzz_support::Check(Utf8ToCp437(Cp437ToUtf8Text(stored), cp437, fault) && cp437 == stored,
                      "code page 437 through UTF-8 and back");
}

void CheckEntries(std::string_view text, const QuestionKind* kind) {
  std::vector<QuestionRecord> records;
  std::vector<EntryFault> faults;
  const bool clean = ReadEntryText(text, kind, records, faults);
  fuzz_support::Check(clean == faults.empty(), "true exactly when there is no fault");
  for (std::size_t i = 0; i < faults.size(); ++i) {
    fuzz_support::Check(faults[i].line >= 1 && faults[i].entry == (faults[i].line - 1) / 5 + 1,
                        "a fault on a line of its entry");
    fuzz_support::Check(faults[i].entry <= static_cast<int>(records.size()),
                        "a fault in an entry read");
    fuzz_support::Check(i == 0 || faults[i - 1].line <= faults[i].line,
                        "faults in the text's order");
    fuzz_support::Check(!HoldsControl(faults[i].text), "no control code in a fault's text");
  }
  if (!clean) return;

  std::string written;
  for (const QuestionRecord& record : records) written += EntryText(record);
  std::vector<QuestionRecord> again;
  fuzz_support::Check(ReadEntryText(written, kind, again, faults),
                      "written entries read without a fault");
  fuzz_support::Check(again.size() == records.size(), "as many entries read back");
  for (std::size_t i = 0; i < records.size(); ++i) {
    fuzz_support::Check(SameRecord(again[i], records[i]), "each entry read back as written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::InputParts input(data, size);
  const int kind_pick = input.TakeByte() % (kQuestionKinds + 1);
  const auto kind = static_cast<QuestionKind>(kind_pick);
  const std::string_view text = input.rest();
  CheckCp437(text);
  CheckEntries(text, kind_pick < kQuestionKinds ? &kind : nullptr);
  return 0;
}
