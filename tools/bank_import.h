// Questions in the JSON of the Open Trivia Database, made into records of the M and T banks.
//
// The file is an object whose "results" array holds entries with "type" ("multiple" or
// "boolean"), "category", "question", "correct_answer" and "incorrect_answers". Its texts carry
// HTML entities, or are all URL-encoded or all base64; the file shows which (base64 types, or
// questions without a single blank but with % escapes), so no option is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/store/question_bank.h"

enum class SkipReason : int {
  kNotAnEntry,
  kUnknownType,
  kNotFourChoices,
  kNotTrueOrFalse,
  kNotDecodable,
  kUnknownEntity,
  kNotStorable,
  kEmptyText,
  kCategoryTooLong,
  kQuestionTooLong,
  kChoicesTooLong,
  kInBankAlready,
};
constexpr int kSkipReasons = 12;

// The reason as the sysop reads it, as in "3 skipped: the question is longer than 70 characters".
const char* SkipReasonText(SkipReason reason);

struct SkippedEntry {
  int entry = 0;  // place in "results", from 1
  SkipReason reason = SkipReason::kNotAnEntry;
  std::string detail;  // what exactly, e.g. the character and the field it is in
};

struct TriviaBanks {
  std::vector<QuestionRecord> multiple_choice;
  std::vector<QuestionRecord> true_false;
};

struct ImportResult {
  TriviaBanks added;
  std::vector<SkippedEntry> skipped;  // in the order of the file
  int skipped_by_reason[kSkipReasons] = {};
};

// The most bytes an import file may hold (the whole database in any of its encodings is less),
// and how deeply its arrays and objects may nest (the format needs 4). A file beyond either is
// refused before it is parsed, so that a hostile one cannot take much memory.
constexpr std::size_t kMaxImportBytes = 4 * 1024 * 1024;
constexpr int kMaxImportDepth = 16;

// Makes every entry of `json` that fits into a record:
//   multiple: the four choices as clues "a) ...  b) ...  c) ...  d) ..." (one blank between
//     them when two do not fit), the right one at a place drawn from `seed`'s random sequence,
//     and its letter a-d as the answer;
//   boolean: clues "T  or  F", answer T or F.
// A category of the form "Group: Name" longer than 20 characters is shortened to its name.
// Texts are converted to code page 437 and their lengths counted in stored characters. An entry
// that cannot be stored as it is, or whose question `existing` (or an earlier entry) of its
// kind already holds, is skipped with its reason. False, with `error` set and nothing in
// `result`, when the text is longer than kMaxImportBytes, nests deeper than kMaxImportDepth, or
// is not JSON with a "results" array.
bool ImportTrivia(std::string_view json, const TriviaBanks& existing, std::uint32_t seed, ImportResult& result,
                  std::string& error);
