// Five-line question entries (category, question, clues, answer, a line of 20 hyphens) read
// from text held in memory, and the checks that a question fits its kind. Used by the sysop's
// bank tool and by the checks of the starter question set.
#pragma once

#include <string_view>

#include "game/store/question_bank.h"

constexpr std::string_view kEntrySeparator = "--------------------";

struct QuestionEntry {
  QuestionRecord record;
  bool cut = false;            // a line was longer than its field
  bool separator_ok = false;   // the fifth line is the 20 hyphens
  bool complete = false;       // all five lines were there
};

// Takes the next entry from the front of `text` (lines end at CR, CR LF or LF; a Ctrl-Z ends
// the text). False when nothing but blank space is left.
bool NextQuestionEntry(std::string_view& text, QuestionEntry& entry);

// Why the record does not fit its kind, or nullptr when it does:
//   M: the clues show the choices a) to d), the answer is one of those letters;
//   T: the answer is T or F;
//   F: the clues are the answer with every character but the blank shown as "*".
// Every kind needs a question and an answer.
const char* QuestionFault(QuestionKind kind, const QuestionRecord& record);

// The kind named by a letter M, T or F (either case); false for any other.
bool QuestionKindFromLetter(char letter, QuestionKind& kind);
