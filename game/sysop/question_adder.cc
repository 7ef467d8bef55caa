#include "game/sysop/question_adder.h"

#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/data/check.h"
#include "game/data/game_files.h"
#include "game/data/game_version.h"
#include "game/data/shared_files_lock.h"
#include "game/data/submitted_question.h"
#include "game/play/art.h"
#include "platform/blanks.h"
#include "platform/dos_file.h"

namespace {

// The review's files, open from RunQuestionAdder to PutKeptQuestionsInPlace.
struct Review {
  const char* submitted_name = nullptr;
  platform::TextFile submitted;
  platform::TextFile kept;
  platform::RecordFile bank;
  int entries_read = 0;  // entries taken from the submitted file by the review
};
Review review;

void Write(int foreground, int background, std::string_view text) {
  DoorSetColor(foreground, background);
  DoorWrite(text);
}

void WriteChar(int foreground, int background, char ch) { Write(foreground, background, std::string_view(&ch, 1)); }

// One row of the box's inside from column 2 to `right` - 1 in red, with a label at column 5.
void RedInside(int right, std::string_view label) {
  Write(0, 4, Blanks(3));
  Write(15, 4, label);
  Write(0, 4, Blanks(static_cast<std::size_t>(right - 5) - label.size()));
}

// A box row from column 1: side, red inside, side at `right`.
void BoxRow(int right, std::string_view label) {
  WriteChar(1, 0, cp437::kVerticalLine);
  RedInside(right, label);
  WriteChar(1, 0, cp437::kVerticalLine);
}

void Legend(int column, int row, std::string_view hot, std::string_view rest) {
  DoorGotoXY(column, row);
  Write(12, 0, hot);
  Write(11, 0, rest);
}

template <std::size_t N>
void ShowField(int row, const FixedString<N>& text) {
  DoorGotoXY(5, row);
  DoorWrite(text);
  DoorWrite(Blanks(N - text.size()));
}

void ShowEntry(const SubmittedQuestion& entry) {
  DoorGotoXY(5, 6);
  DoorSetColor(14, 0);
  if (entry.Question.empty()) {
    ShowField(6, FixedString<20>());
    ShowField(9, FixedString<70>("No More Questions to Add!"));
    ShowField(12, FixedString<70>());
    ShowField(15, FixedString<70>());
  } else {
    ShowField(6, entry.Category);
    ShowField(9, entry.Question);
    ShowField(12, entry.Clues);
    ShowField(15, entry.Answer);
  }
}

bool ReadSubmittedQuestion(SubmittedQuestion& entry) {
  SharedFilesLock lock;
  if (!ReadSubmittedEntry(review.submitted, entry)) return false;
  ++review.entries_read;
  return true;
}

void KeepSubmittedQuestion(const SubmittedQuestion& entry) { WriteSubmittedEntry(review.kept, entry); }

void AddToBank(const SubmittedQuestion& entry) {
  std::uint8_t record[kQuestionRecordSize];
  EncodeQuestionRecord(RecordOfEntry(entry), record);
  // After the last whole record, found afresh under the lock: a partial record left at the end
  // is written over, so the bank stays whole records.
  SharedFilesLock lock;
  Check(review.bank.Seek(review.bank.RecordCount()));
  Check(review.bank.Write(record));
}

// K: true when the sysop confirms the deletion.
bool ConfirmKill() {
  DoorGotoXY(16, 21);
  DoorWriteLn(Blanks(51));
  DoorGotoXY(16, 22);
  Write(15, 0, "Really want to");
  Write(12, 0, " DELETE ");
  Write(15, 0, "this question? ");
  Write(10, 0, " Y");
  Write(15, 0, "es  or");
  Write(10, 0, "  N");
  Write(15, 0, "o");
  DoorSetColor(0, 0);
  DoorWriteLn(" ");
  const std::uint8_t key = DoorReadKey();
  DoorGotoXY(16, 22);
  DoorWriteLn(Blanks(53));
  DoorGotoXY(16, 22);
  Write(12, 0, "                     Q");
  Write(11, 0, "uit");
  return key == 'Y' || key == 'y';
}

}  // namespace

void ShowAdderScreen() {
  DoorClearScreen();
  DoorWriteLn("");
  DoorWriteLn("");
  // Row 3: the small box's top edge.
  WriteChar(1, 0, cp437::kTopLeft);
  DoorWriteRepeated(cp437::kHorizontalLine, 26);
  DoorWriteLn(std::string_view(&cp437::kTopRight, 1));
  // Row 4: the title bar from column 38.
  BoxRow(28, "");
  Write(0, 0, Blanks(9));
  Write(0, 3, " Quizlord Question Adder ");
  DoorWriteLn("");
  // Row 5: "Category" and the bar's shadow.
  BoxRow(28, "Category");
  Write(0, 0, Blanks(10));
  DoorSetColor(1, 0);
  DoorWriteRepeated(cp437::kUpperHalfBlock, 25);
  DoorWriteLn("");
  // Row 6: the version.
  BoxRow(28, "");
  Write(0, 0, Blanks(18));
  Write(12, 0, "version");
  DoorGotoXY(55, 6);
  Write(10, 0, kGameVersion);
  DoorWriteLn("");
  // Row 7: the small box's last row, where the wide box's top edge begins.
  WriteChar(1, 0, cp437::kVerticalLine);
  RedInside(28, "");
  WriteChar(1, 0, cp437::kBottomLeft);
  DoorWriteRepeated(cp437::kHorizontalLine, 50);
  DoorWriteLn(std::string_view(&cp437::kTopRight, 1));
  // Rows 8-16: the wide box with its labels; row 17 its bottom edge.
  for (int row = 8; row <= 16; ++row) {
    BoxRow(79, row == 8 ? "Question" : row == 11 ? "Possible Answers" : row == 14 ? "Answer" : "");
    DoorWriteLn("");
  }
  WriteChar(1, 0, cp437::kBottomLeft);
  DoorWriteRepeated(cp437::kHorizontalLine, 77);
  DoorWriteLn(std::string_view(&cp437::kBottomRight, 1));
  DoorWriteLn("");
  // Rows 19-21: the keys.
  Legend(15, 19, "N ", "ext Question");
  Legend(50, 19, "A ", "dd Question");
  Legend(50, 20, "K ", "ill Question");
  DoorGotoXY(37, 21);
  Write(12, 0, "Q");
  Write(11, 0, " uit");
  DoorSetColor(0, 0);
  DoorGotoXY(1, 22);
  DoorWriteLn(" ");
}

void RunQuestionAdder(QuestionKind kind) {
  const int k = static_cast<int>(kind);
  review.submitted_name = kSubmittedQuestionFiles[k];
  review.entries_read = 0;
  Check(review.kept.Create(kKeptQuestionsFile));
  {
    SharedFilesLock lock;
    if (review.submitted.OpenRead(review.submitted_name) != platform::kDosOk) {
      Check(review.submitted.Create(review.submitted_name));
      Check(review.submitted.Close());
      Check(review.submitted.OpenRead(review.submitted_name));
    }
    if (review.bank.Open(kBankFiles[k], kQuestionRecordSize, platform::RecordFile::Mode::kReadWrite) !=
        platform::kDosOk) {
      Check(review.bank.Create(kBankFiles[k], kQuestionRecordSize));
    }
  }
  DoorSetColor(0, 0);

  SubmittedQuestion entry;
  bool read_next = true;
  bool undecided = false;  // an entry read from the file is on screen, not yet added, kept or killed
  bool more = true;
  while (more) {
    if (read_next) undecided = ReadSubmittedQuestion(entry);
    ShowEntry(entry);
    const std::uint8_t key = DoorReadKey();
    read_next = true;
    bool quit = false;
    switch (key) {
      case 'N':
      case 'n':
        if (undecided) KeepSubmittedQuestion(entry);
        undecided = false;
        break;
      case 'A':
      case 'a':
        if (!entry.Question.empty()) AddToBank(entry);
        undecided = false;
        break;
      case 'K':
      case 'k':
        if (ConfirmKill()) {
          undecided = false;
        } else {
          read_next = false;
        }
        break;
      case 'Q':
      case 'q':
        quit = true;
        break;
      default:
        // An entry stays on screen, also the last one: only a decision ends its review. The
        // no-more screen ends at any key.
        read_next = false;
        if (undecided) continue;
        break;
    }
    more = !quit && !review.submitted.Eof();
  }
  if (undecided) KeepSubmittedQuestion(entry);
}

void PutKeptQuestionsInPlace() {
  SharedFilesLock lock;
  // The review's own reading may have stopped at an end that has moved on since: read the file
  // afresh and copy what follows the entries the review took.
  Check(review.submitted.Close());
  Check(review.submitted.OpenRead(review.submitted_name));
  SubmittedQuestion entry;
  for (int skipped = 0; skipped < review.entries_read && ReadSubmittedEntry(review.submitted, entry); ++skipped) {
  }
  while (ReadSubmittedEntry(review.submitted, entry)) WriteSubmittedEntry(review.kept, entry);
  Check(review.kept.Close());
  Check(review.bank.Close());
  Check(review.submitted.Close());
  Check(platform::ReplaceDosFile(kKeptQuestionsFile, review.submitted_name));
}
