#include "game/sysop/question_adder.h"

#include <cstdint>
#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/play/art.h"
#include "game/session/game_state.h"
#include "game/session/game_version.h"
#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/shared_files_lock.h"
#include "game/store/submitted_question.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_lock.h"
#include "platform/text/blanks.h"
#include "platform/text/decimal_text.h"

namespace {

// The review's own state is only the kind and where its entry stands in the submitted file;
// every file is opened, used and closed within one step, under the shared lock, so that a
// decision reaches the files as they are then (a bank an import has replaced, entries a player
// appended) and each step leaves them whole.
constexpr const char* kRefusal = "Already being reviewed at another node, try again later!";

// The DOS name of one of the game's files in the session's directory.
String GameFile(const char* name) { return Game().Files.Path(name); }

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

bool SameEntry(const SubmittedQuestion& a, const SubmittedQuestion& b) {
  return a.Category.view() == b.Category.view() && a.Question.view() == b.Question.view() &&
         a.Clues.view() == b.Clues.view() && a.Answer.view() == b.Answer.view() &&
         a.Separator.view() == b.Separator.view();
}

bool SameQuestion(const QuestionRecord& a, const QuestionRecord& b) {
  return a.Category.view() == b.Category.view() && a.Question.view() == b.Question.view() &&
         a.Clues.view() == b.Clues.view() && a.Answer.view() == b.Answer.view();
}

// Opens the kind's submitted file for reading; false when it is missing (no entries).
bool OpenSubmitted(platform::TextFile& file, int kind) {
  const int error = file.OpenRead(GameFile(kSubmittedQuestionFiles[kind]));
  if (error == platform::kDosFileNotFound) return false;
  Check(error);
  return true;
}

// The entry at `index` (from 0) of the kind's submitted file as it is now; false, with `entry`
// emptied, when the file has no entry there.
bool ReadSubmittedQuestion(int kind, int index, SubmittedQuestion& entry) {
  SharedFilesLock lock(Game().Files);
  entry = SubmittedQuestion{};
  platform::TextFile file;
  if (!OpenSubmitted(file, kind)) return false;
  for (int i = 0; i < index; ++i) {
    if (!ReadSubmittedEntry(file, entry)) return false;
  }
  return ReadSubmittedEntry(file, entry);
}

bool HasSubmittedQuestion(int kind, int index) {
  SubmittedQuestion entry;
  return ReadSubmittedQuestion(kind, index, entry);
}

// Writes "ques.tmp" as the kind's submitted file without its entry at `index`, when that entry
// is `expected`; otherwise (the file was changed by hand meanwhile) removes "ques.tmp" again and
// returns false. The caller holds the lock.
bool WriteWithoutEntry(int kind, int index, const SubmittedQuestion& expected) {
  platform::TextFile from;
  if (!OpenSubmitted(from, kind)) return false;
  platform::TextFile to;
  Check(to.Create(GameFile(kKeptQuestionsFile)));
  SubmittedQuestion entry;
  bool found = false;
  for (int i = 0; ReadSubmittedEntry(from, entry); ++i) {
    if (i == index && SameEntry(entry, expected)) {
      found = true;
      continue;
    }
    WriteSubmittedEntry(to, entry);
  }
  Check(to.Close());
  Check(from.Close());
  if (!found) Check(platform::DeleteDosFile(GameFile(kKeptQuestionsFile)));
  return found;
}

// "ques.tmp", as WriteWithoutEntry left it, becomes the kind's submitted file in one step.
void PutKeptInPlace(int kind) {
  Check(platform::ReplaceDosFile(GameFile(kKeptQuestionsFile), GameFile(kSubmittedQuestionFiles[kind])));
}

// The kind's bank as it is in place now, read-write; created when missing.
void OpenBank(int kind, platform::RecordFile& bank) {
  int error = bank.Open(GameFile(kBankFiles[kind]), kQuestionRecordSize, platform::RecordFile::Mode::kReadWrite);
  if (error == platform::kDosFileNotFound) error = bank.Create(GameFile(kBankFiles[kind]), kQuestionRecordSize);
  Check(error);
}

// After the last whole record: a partial record left at the end is written over, so the bank
// stays whole records. On the disk before the submitted file loses the entry.
void AppendRecord(platform::RecordFile& bank, const SubmittedQuestion& entry) {
  std::uint8_t record[kQuestionRecordSize];
  EncodeQuestionRecord(RecordOfEntry(entry), record);
  Check(bank.Seek(bank.RecordCount()));
  Check(bank.Write(record));
  Check(bank.Sync());
  Check(bank.Close());
}

// "ques.add": what an accepted entry's way into the bank needs to be finished by another run.
struct AddJournal {
  std::int32_t kind = 0;
  std::int32_t bank_records = 0;  // the bank's whole records before the entry was appended
  std::int32_t index = 0;         // the entry's place in the submitted file
  SubmittedQuestion entry;
};

void WriteAddJournal(const AddJournal& journal) {
  platform::TextFile file;
  Check(file.Create(GameFile(kNewAddJournalFile)));
  for (std::int32_t number : {journal.kind, journal.bank_records, journal.index}) {
    Check(file.WriteLine(DecimalText(number)));
  }
  WriteSubmittedEntry(file, journal.entry);
  Check(file.Close());
  Check(platform::ReplaceDosFile(GameFile(kNewAddJournalFile), GameFile(kAddJournalFile)));
}

// False when there is none.
bool ReadAddJournal(AddJournal& journal) {
  platform::TextFile file;
  const int error = file.OpenRead(GameFile(kAddJournalFile));
  if (error == platform::kDosFileNotFound) return false;
  Check(error);
  for (std::int32_t* number : {&journal.kind, &journal.bank_records, &journal.index}) {
    Check(file.ReadNumber(*number));
  }
  if (journal.kind < 0 || journal.kind >= kQuestionKinds) Check(platform::kDosInvalidNumber);
  ReadSubmittedEntry(file, journal.entry);
  Check(file.Close());
  return true;
}

// True when the bank's record at `index` is the entry's.
bool BankHolds(platform::RecordFile& bank, std::int32_t index, const SubmittedQuestion& entry) {
  std::uint8_t record[kQuestionRecordSize];
  if (index < 0 || index >= bank.RecordCount()) return false;
  Check(bank.Seek(index));
  Check(bank.Read(record));
  return SameQuestion(DecodeQuestionRecord(record), RecordOfEntry(entry));
}

// Finishes an accepted entry's way into the bank that a kill, a crash or a power loss cut off
// (a review of any kind): while "ques.add" is there, "ques.tmp" still waiting means that the
// submitted file still holds the entry, and the bank may hold it or not. The caller holds the
// lock; every step of a review takes this first, since the journal is one for all kinds.
void FinishCutOffDecision() {
  AddJournal journal;
  if (!ReadAddJournal(journal)) return;
  if (platform::DosFileExists(GameFile(kKeptQuestionsFile))) {
    platform::RecordFile bank;
    OpenBank(journal.kind, bank);
    if (BankHolds(bank, journal.bank_records, journal.entry)) {
      Check(bank.Close());
    } else {
      AppendRecord(bank, journal.entry);
    }
    // Built anew from the submitted file as it is now, which may hold entries submitted since.
    if (WriteWithoutEntry(journal.kind, journal.index, journal.entry)) PutKeptInPlace(journal.kind);
  }
  Check(platform::DeleteDosFile(GameFile(kAddJournalFile)));
}

// K answered Y, or A on an entry without a question: the entry at `index` leaves the submitted
// file in one step.
void RemoveSubmittedQuestion(int kind, int index, const SubmittedQuestion& entry) {
  SharedFilesLock lock(Game().Files);
  FinishCutOffDecision();
  if (WriteWithoutEntry(kind, index, entry)) {
    PutKeptInPlace(kind);
  }
}

// A: the entry at `index` goes to the end of the bank in place now and leaves the submitted file.
// Between the two steps the journal says what is being done, so that a cut-off is finished by
// the next step of any review, never leaving the entry in both files or in neither.
void AddToBank(int kind, int index, const SubmittedQuestion& entry) {
  if (entry.Question.empty()) {
    RemoveSubmittedQuestion(kind, index, entry);
    return;
  }
  SharedFilesLock lock(Game().Files);
  FinishCutOffDecision();
  if (!WriteWithoutEntry(kind, index, entry)) return;
  platform::RecordFile bank;
  OpenBank(kind, bank);
  AddJournal journal;
  journal.kind = kind;
  journal.bank_records = bank.RecordCount();
  journal.index = index;
  journal.entry = entry;
  WriteAddJournal(journal);
  AppendRecord(bank, entry);
  PutKeptInPlace(kind);
  Check(platform::DeleteDosFile(GameFile(kAddJournalFile)));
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
  // Held for the whole review; released at its end, also when the program ends inside it.
  platform::FileLock review_lock;
  Check(review_lock.TryAcquire(GameFile(kReviewLockFiles[k])));
  if (!review_lock.held()) {
    DoorSetColor(14, 0);
    ShowField(6, FixedString<20>());
    ShowField(9, FixedString<70>(kRefusal));
    ShowField(12, FixedString<70>());
    ShowField(15, FixedString<70>());
    DoorReadKey();
    return;
  }
  {
    SharedFilesLock lock(Game().Files);
    FinishCutOffDecision();
    platform::TextFile submitted;
    int error = submitted.OpenRead(GameFile(kSubmittedQuestionFiles[k]));
    if (error == platform::kDosFileNotFound) error = submitted.Create(GameFile(kSubmittedQuestionFiles[k]));
    Check(error);
    Check(submitted.Close());
    platform::RecordFile bank;
    OpenBank(k, bank);
    Check(bank.Close());
  }
  DoorSetColor(0, 0);

  // Kept entries stay where they are: the entry on screen is the `index`-th of the file, after
  // the ones kept so far; one added or killed leaves its place to the next.
  int index = 0;
  SubmittedQuestion entry;
  bool read_next = true;
  bool undecided = false;  // an entry read from the file is on screen, not yet added, kept or killed
  for (;;) {
    if (read_next) undecided = ReadSubmittedQuestion(k, index, entry);
    ShowEntry(entry);
    const std::uint8_t key = DoorReadKey();
    read_next = true;
    int next = index;  // where the entry after this key's decision stands
    switch (key) {
      case 'N':
      case 'n':
        if (undecided) next = index + 1;
        break;
      case 'A':
      case 'a':
        if (undecided) AddToBank(k, index, entry);
        break;
      case 'K':
      case 'k':
        if (ConfirmKill()) {
          if (undecided) RemoveSubmittedQuestion(k, index, entry);
        } else {
          read_next = false;
          next = index + 1;
        }
        break;
      case 'Q':
      case 'q':
        return;
      default:
        // An entry stays on screen, also the last one: only a decision ends its review. The
        // no-more screen ends at any key.
        read_next = false;
        if (undecided) continue;
        break;
    }
    if (!HasSubmittedQuestion(k, next)) return;
    index = read_next ? next : index;
  }
}
