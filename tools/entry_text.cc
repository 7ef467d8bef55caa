/*
 * Turns a sysop's UTF-8 text into question records, and a record back into text. Reading cuts the
 * text into lines, converts each to code page 437, then joins them again in groups of five for the
 * game's own NextQuestionEntry to parse. Conversion and parsing are separate passes over the same
 * line indexes, so faults arise out of order and are sorted by line at the end.
 */
#include "tools/entry_text.h"

#include <algorithm>

#include "game/store/question_entry.h"
#include "tools/cp437_text.h"

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Field {
  const char* name;
  std::size_t capacity;
};
constexpr Field kFields[4] = {{"category", 20}, {"question", 70}, {"clues", 70}, {"answer", 70}};

// The lines of the text by the rules of the game's text files.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty() && text.front() != kCtrlZ) {
    std::size_t end = text.find_first_of(std::string_view("\r\n\x1A", 3));
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(0, end));
    std::size_t next = end;
    // CR LF is one line end, LF CR is two. Nothing is skipped at a Ctrl-Z, which then stands in
    // front and stops the loop.
    if (next < text.size() && text[next] == '\r') ++next;
    if (next < text.size() && text[next] == '\n') ++next;
    text.remove_prefix(next);
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  for (char ch : line) {
    // Without the cast, the bytes of a non-ASCII character would be negative where char is signed
    // and pass for blanks.
    if (static_cast<unsigned char>(ch) > ' ') return false;
  }
  return true;
}

}  // namespace

bool ReadEntryText(std::string_view utf8, const QuestionKind* kind, std::vector<QuestionRecord>& records,
                   std::vector<EntryFault>& faults) {
  std::vector<std::string_view> lines = SplitLines(utf8);
  while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();

  // The caller's vector may hold earlier faults; only those added from here on are sorted and
  // decide the result.
  const std::size_t first_fault = faults.size();
  std::vector<std::string> stored(lines.size());
  std::vector<bool> convertible(lines.size(), true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextFault fault;
    if (!Utf8ToCp437(lines[i], stored[i], fault)) {
      convertible[i] = false;
      faults.push_back({static_cast<int>(i / 5) + 1, static_cast<int>(i) + 1, DescribeTextFault(fault)});
    }
  }

  for (std::size_t first = 0; first < lines.size(); first += 5) {
    const int entry = static_cast<int>(first / 5) + 1;
    const std::size_t end = first + 5 < lines.size() ? first + 5 : lines.size();
    std::string entry_bytes;
    bool entry_convertible = true;
    for (std::size_t i = first; i < end; ++i) {
      entry_bytes += stored[i] + "\r\n";
      entry_convertible = entry_convertible && convertible[i];
    }
    std::string_view rest = entry_bytes;
    QuestionEntry parsed;
    const bool has_text = NextQuestionEntry(rest, parsed);
    // Added before the faults are looked at, so a faulty entry keeps its place among the records.
    records.push_back(parsed.record);
    if (!entry_convertible) continue;  // its character fault is reported already
    if (!has_text) {
      faults.push_back({entry, static_cast<int>(first) + 1, "the entry's lines are blank"});
      continue;
    }

    const int first_line = static_cast<int>(first) + 1;
    bool fits = true;
    for (std::size_t f = 0; f < 4 && first + f < end; ++f) {
      const std::size_t length = stored[first + f].size();
      if (length > kFields[f].capacity) {
        faults.push_back({entry, first_line + static_cast<int>(f),
                          std::string("the ") + kFields[f].name + " is " + std::to_string(length) +
                              " characters, more than " + std::to_string(kFields[f].capacity)});
        fits = false;
      }
    }
    if (!parsed.complete) {
      faults.push_back({entry, first_line, "fewer than five lines"});
    } else if (!parsed.separator_ok) {
      faults.push_back({entry, first_line + 4, "the fifth line is not the 20 hyphens"});
    } else if (fits && kind != nullptr) {
      // The kind is checked only when the layout is right and every field fits.
      if (const char* fault = QuestionFault(*kind, parsed.record)) faults.push_back({entry, first_line, fault});
    }
  }
  // Character faults were found line by line before the others: put them in the text's order.
  std::stable_sort(faults.begin() + static_cast<std::ptrdiff_t>(first_fault), faults.end(),
                   [](const EntryFault& a, const EntryFault& b) { return a.line < b.line; });
  return faults.size() == first_fault;
}

std::string EntryText(const QuestionRecord& record) {
  return Cp437ToUtf8Text(record.Category.view()) + "\n" + Cp437ToUtf8Text(record.Question.view()) + "\n" +
         Cp437ToUtf8Text(record.Clues.view()) + "\n" + Cp437ToUtf8Text(record.Answer.view()) + "\n" +
         std::string(kEntrySeparator) + "\n";
}
