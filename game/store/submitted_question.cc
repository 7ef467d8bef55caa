/*
 * Reads and writes submitted questions as five lines of a text file, and turns an entry into a
 * bank record. Reader and writer must keep the same order of lines, as nothing in the file names a
 * field. I/O results go through Check, so callers get no error code.
 */
#include "game/store/submitted_question.h"

#include "game/store/check.h"
#include "platform/files/dos_error.h"

namespace {

template <std::size_t N>
void ReadField(platform::TextFile& file, FixedString<N>& field) {
  String line;
  Check(file.ReadLine(line));
  field = line.view();
}

}  // namespace

bool ReadSubmittedEntry(platform::TextFile& file, SubmittedQuestion& entry) {
  entry = SubmittedQuestion{};
  // The end of the file is tested only before the first line; once an entry is begun, it is
  // returned as an entry even if its lines run out.
  if (file.Eof()) return false;
  ReadField(file, entry.Category);
  ReadField(file, entry.Question);
  ReadField(file, entry.Clues);
  ReadField(file, entry.Answer);
  ReadField(file, entry.Separator);
  return true;
}

void WriteSubmittedEntry(platform::TextFile& file, const SubmittedQuestion& entry) {
  Check(file.WriteLine(entry.Category));
  Check(file.WriteLine(entry.Question));
  Check(file.WriteLine(entry.Clues));
  Check(file.WriteLine(entry.Answer));
  Check(file.WriteLine(entry.Separator));
}

// The separator is left behind, as a record has no field for it.
QuestionRecord RecordOfEntry(const SubmittedQuestion& entry) {
  QuestionRecord record;
  record.Category = entry.Category.view();
  record.Question = entry.Question.view();
  record.Clues = entry.Clues.view();
  record.Answer = entry.Answer.view();
  return record;
}
