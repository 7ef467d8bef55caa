// Five-line question entries (category, question, clues, answer, 20 hyphens) as UTF-8 text, the
// sysop's side of a bank: read for `quizlord-bank build`, written by `quizlord-bank list`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/store/question_bank.h"

struct EntryFault {
  int entry = 0;  // from 1
  int line = 0;   // line of the text, from 1
  std::string text;
};

// Reads every entry of `utf8` (lines end at CR, CR LF or LF; a Ctrl-Z ends the text; a leading
// byte-order mark is skipped; blank lines at the end are no entry). Each line is converted to
// code page 437 first, so a field's length is counted in stored characters. Every entry gives
// one record in `records`; each fault found (a line not convertible, a field too long, a missing
// line or separator, and with `kind` a question that does not fit that kind) is added to
// `faults`, in the order of the text. True when there was none.
bool ReadEntryText(std::string_view utf8, const QuestionKind* kind, std::vector<QuestionRecord>& records,
                   std::vector<EntryFault>& faults);

// The record as an entry: five lines in UTF-8, each ending with LF.
std::string EntryText(const QuestionRecord& record);
