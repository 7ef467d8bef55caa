/*
 * Cuts question entries off the front of a text in memory and judges whether a record suits its
 * kind. NextQuestionEntry moves the caller's view past the lines it took, so calling it in a loop
 * walks the text to its end. Trouble with the lines themselves goes into the entry's flags, while
 * QuestionFault looks at the record alone, so a caller that wants a good entry has to ask both.
 */
#include "game/store/question_entry.h"

#include "platform/text/upper_case.h"

namespace {

constexpr char kCtrlZ = 0x1A;

// The next line from the front of `text`; false at the end of the text.
bool TakeLine(std::string_view& text, std::string_view& line) {
  // Emptying the view at a Ctrl-Z makes later calls fail too, so nothing behind it is read.
  if (text.empty() || text.front() == kCtrlZ) {
    text = {};
    return false;
  }
  // A Ctrl-Z ends the line but is not taken with it: "ab", Ctrl-Z, "cd" gives "ab", and the next
  // call stops at the Ctrl-Z.
  std::size_t end = text.find_first_of(std::string_view("\r\n\x1A", 3));
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(0, end);
  std::size_t next = end;
  // CR LF counts as one line end because CR is tried first; LF CR would give an empty line
  // between.
  if (next < text.size() && text[next] == '\r') ++next;
  if (next < text.size() && text[next] == '\n') ++next;
  text.remove_prefix(next);
  return true;
}

template <std::size_t N>
void TakeField(std::string_view line, FixedString<N>& field, bool& cut) {
  // The flag is only ever set here, so one flag can gather the cuts of all four fields.
  if (line.size() > N) cut = true;
  field = line;
}

bool OnlyBlankSpace(std::string_view text) {
  for (char ch : text) {
    if (ch == kCtrlZ) return true;
    // Without the cast, a signed char of 0x80 or above would be negative and pass for blank.
    if (static_cast<unsigned char>(ch) > ' ') return false;
  }
  return true;
}

bool IsChoiceLetter(std::string_view answer) {
  return answer.size() == 1 && platform::UpperChar(answer[0]) >= 'A' && platform::UpperChar(answer[0]) <= 'D';
}

}  // namespace

bool NextQuestionEntry(std::string_view& text, QuestionEntry& entry) {
  entry = QuestionEntry{};
  // Asked before any line is taken, or blank lines at the end would become an incomplete entry.
  // Blank lines ahead of a real entry are not skipped: the first becomes its category.
  if (OnlyBlankSpace(text)) {
    text = {};
    return false;
  }
  std::string_view lines[5];
  int taken = 0;
  while (taken < 5 && TakeLine(text, lines[taken])) ++taken;
  // Lines that were not there are still empty views, so their fields come out empty.
  TakeField(lines[0], entry.record.Category, entry.cut);
  TakeField(lines[1], entry.record.Question, entry.cut);
  TakeField(lines[2], entry.record.Clues, entry.cut);
  TakeField(lines[3], entry.record.Answer, entry.cut);
  entry.complete = taken == 5;
  entry.separator_ok = entry.complete && lines[4] == kEntrySeparator;
  return true;
}

const char* QuestionFault(QuestionKind kind, const QuestionRecord& record) {
  if (record.Question.empty()) return "the question is empty";
  if (record.Answer.empty()) return "the answer is empty";
  const std::string_view clues = record.Clues.view();
  const std::string_view answer = record.Answer.view();
  switch (kind) {
    case QuestionKind::kMultipleChoice:
      // The labels are looked for in lower case, anywhere in the clues and in no set order.
      for (std::string_view label : {"a)", "b)", "c)", "d)"}) {
        if (clues.find(label) == std::string_view::npos) return "the clues lack one of the choices a) to d)";
      }
      if (!IsChoiceLetter(answer)) return "the answer is not one of the letters a to d";
      return nullptr;
    case QuestionKind::kTrueFalse:
      if (answer.size() != 1 || (platform::UpperChar(answer[0]) != 'T' && platform::UpperChar(answer[0]) != 'F')) {
        return "the answer is not T or F";
      }
      return nullptr;
    case QuestionKind::kFillInTheBlank:
      if (clues.size() != answer.size()) return "the clues are not as long as the answer";
      for (std::size_t i = 0; i < answer.size(); ++i) {
        // "Milky Way" needs "***** ***": the blank at index 5 has to stand in both.
        if (clues[i] != (answer[i] == ' ' ? ' ' : '*')) return "the clues are not the answer's shape in asterisks";
      }
      return nullptr;
  }
  return nullptr;
}

bool QuestionKindFromLetter(char letter, QuestionKind& kind) {
  switch (platform::UpperChar(letter)) {
    case 'M': kind = QuestionKind::kMultipleChoice; return true;
    case 'T': kind = QuestionKind::kTrueFalse; return true;
    case 'F': kind = QuestionKind::kFillInTheBlank; return true;
    default: return false;
  }
}
