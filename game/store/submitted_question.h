// Questions that players submitted, waiting for the sysop's review: one text file per kind,
// "mques.txt", "tques.txt" and "fques.txt", of five-line entries (category, question, clues,
// answer, a separator line), appended in the order submitted.
#pragma once

#include <string_view>

#include "game/store/question_bank.h"
#include "game/store/question_entry.h"
#include "platform/files/dos_file.h"
#include "platform/text/fixed_string.h"

struct SubmittedQuestion {
  FixedString<20> Category;
  FixedString<70> Question;
  FixedString<70> Clues;
  FixedString<70> Answer;
  String Separator;  // read whole and not examined
};

// Reads the next entry's five lines, each cut to its field; a file that ends inside an entry
// gives empty lines for the rest. False, with `entry` emptied, when nothing is left.
// A read failure ends the program with its I/O error.
bool ReadSubmittedEntry(platform::TextFile& file, SubmittedQuestion& entry);
// Writes the entry as five lines. A write failure ends the program with its I/O error.
void WriteSubmittedEntry(platform::TextFile& file, const SubmittedQuestion& entry);

QuestionRecord RecordOfEntry(const SubmittedQuestion& entry);
