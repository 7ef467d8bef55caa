#include "game/sysop/sysop_menu.h"

#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/session/game_state.h"
#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/question_bank.h"
#include "game/store/question_entry.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "game/sysop/question_adder.h"
#include "platform/files/dos_file.h"
#include "platform/text/blanks.h"
#include "platform/text/upper_case.h"

namespace {

constexpr int kBoxColor = 1;
constexpr int kBoxLeft = 7;
constexpr int kBoxRight = 58;
constexpr int kButtonBackground = 3;

struct Label {
  int column;
  std::string_view hot;   // bright yellow; empty for no hot letter
  std::string_view rest;  // black
  std::string_view note;  // after the rest, in `note_color`
  int note_color;
};

struct ButtonRow {
  int row;
  Label labels[2];
  int count;
};

constexpr ButtonRow kButtons[] = {
    {6, {{12, "U", "ser Database ", "ERASE  - RESET GAME", 4}, {}}, 1},
    {8, {{12, "R", "eset Pointers for Question Files", "", 0}, {}}, 1},
    {10, {{12, "A", "dd Questions to Question Data Files", "", 0}, {}}, 1},
    {12, {{12, "", "", "Not currently in use", 8}, {}}, 1},
    {16, {{12, "Q", "uit back to game", "", 0}, {36, "E", "xit to BBS", "", 0}}, 2},
};

const ButtonRow* ButtonsOn(int row) {
  for (const ButtonRow& buttons : kButtons) {
    if (buttons.row == row) return &buttons;
  }
  return nullptr;
}

void BoxRow(int row) {
  DoorWrite(Blanks(kBoxLeft - 1));
  DoorSetColor(kBoxColor, 0);
  if (row == 4 || row == 19) {
    DoorWrite(row == 4 ? "\xC9" : "\xC8");
    DoorWriteRepeated('\xCD', kBoxRight - kBoxLeft - 1);
    DoorWriteLn(row == 4 ? "\xBB" : "\xBC");
    return;
  }
  DoorWrite("\xBA");
  int column = kBoxLeft + 1;
  if (const ButtonRow* buttons = ButtonsOn(row)) {
    for (int i = 0; i < buttons->count; ++i) {
      const Label& label = buttons->labels[i];
      DoorSetColor(0, 0);
      DoorWrite(Blanks(static_cast<std::size_t>(label.column - column)));
      DoorSetColor(14, kButtonBackground);
      DoorWrite(label.hot);
      DoorSetColor(0, kButtonBackground);
      DoorWrite(label.rest);
      DoorSetColor(label.note_color, kButtonBackground);
      DoorWrite(label.note);
      column = label.column + static_cast<int>(label.hot.size() + label.rest.size() + label.note.size());
    }
  }
  DoorSetColor(0, 0);
  DoorWrite(Blanks(static_cast<std::size_t>(kBoxRight - column)));
  DoorSetColor(kBoxColor, 0);
  DoorWriteLn("\xBA");
}

void DrawMenu() {
  DoorClearScreen();
  DoorSetColor(7, 0);
  DoorWriteLn("");
  DoorWriteLn("");
  DoorWrite(Blanks(25));
  DoorSetColor(10, 0);
  DoorWriteLn("Sysop Functions");
  for (int row = 4; row <= 19; ++row) BoxRow(row);
  DoorSetColor(0, 0);
}

constexpr std::string_view kSuccessful = "Successful, < Hit a key > ";
constexpr std::size_t kSuccessfulBlanks = 29;

// A line at (35, 21), a key, and the line blanked again.
void Acknowledge(int color, std::string_view text, std::size_t blanks) {
  DoorGotoXY(35, 21);
  DoorSetColor(color, 0);
  DoorWrite(text);
  DoorReadKey();
  DoorGotoXY(35, 21);
  DoorSetColor(0, 0);
  DoorWriteLn(Blanks(blanks));
}

// U: the player file goes; the competition starts again with no contenders, the history and
// the banks untouched. An erase in a row finds nothing to delete and reports success as well.
void EraseDatabase() {
  {
    SharedFilesLock lock(Game().Files);
    const int error = platform::DeleteDosFile(Game().Files.Path(kPlayerFile));
    if (error != platform::kDosFileNotFound) Check(error);
    DropEndedTurns(Game().Files);  // nor do the turns cut off before it come back
  }
  Game().PlayedToday = false;
  Game().Player.Score = 0;
  Acknowledge(14, kSuccessful, kSuccessfulBlanks);
}

enum class TypedPointer { kAccepted, kNotANumber, kOutOfRange };
static_assert(kMaxBankRecords == 32768, "the pointer reset's messages name the range");

// A pointer as typed: a whole number (an optional sign and digits, blanks around them allowed)
// that the game's 16-bit pointer holds as a record index. Anything else would end every later
// turn with an invalid-number error, or wrap.
TypedPointer ParsePointer(std::string_view text, std::int16_t& next) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
  if (text.empty()) return TypedPointer::kNotANumber;
  std::int32_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return TypedPointer::kNotANumber;
    if (value < kMaxBankRecords) value = value * 10 + (ch - '0');  // past the range it stays past
  }
  if ((negative && value != 0) || value >= kMaxBankRecords) return TypedPointer::kOutOfRange;
  next = static_cast<std::int16_t>(value);
  return TypedPointer::kAccepted;
}

// A bank holding more records than a pointer reaches (one built by another tool): the game asks
// its first records over and over, and the sysop is told which are never asked.
void NoteUnreachableQuestions(QuestionKind kind) {
  const char* name = kBankFiles[static_cast<int>(kind)];
  platform::RecordFile bank;
  if (bank.Open(Game().Files.Path(name), kQuestionRecordSize, platform::RecordFile::Mode::kRead) != platform::kDosOk) {
    return;
  }
  const std::int32_t records = bank.RecordCount();
  bank.Close();
  if (records <= kMaxBankRecords) return;
  DoorGotoXY(4, 10);
  DoorSetColor(14, 0);
  DoorWrite(platform::UpperCase(name));
  DoorWrite(" holds ");
  DoorWriteLong(records);
  DoorWriteLn(" records; those from 32768 on are never asked.");
}

// R: an unknown key at the file question returns to the menu with nothing written; so does a
// typed pointer that is not a whole number, or is outside the pointer's range, after saying so.
void ResetQuestionPointer() {
  DoorClearScreen();
  DoorGotoXY(10, 4);
  DoorSetColor(15, 0);
  DoorWriteLn("Reset which Question file?");
  DoorGotoXY(4, 5);
  DoorSetColor(10, 0);
  DoorWriteLn(" <M>ultiple choice   <T>rue/False    <F>ill in the blank");
  QuestionKind kind;
  if (!QuestionKindFromLetter(static_cast<char>(DoorReadKey()), kind)) return;
  NoteUnreachableQuestions(kind);

  DoorGotoXY(4, 7);
  DoorSetColor(12, 0);
  DoorWriteLn("What do you want to reset the next_question to? ");
  String typed;
  DoorReadLine(typed);
  std::int16_t next = 0;
  switch (ParsePointer(typed, next)) {
    case TypedPointer::kNotANumber: {
      constexpr std::string_view kNotANumber = "Not a whole number! < Hit a key > ";
      Acknowledge(12, kNotANumber, kNotANumber.size());
      return;
    }
    case TypedPointer::kOutOfRange: {
      constexpr std::string_view kOutOfRange = "Must be 0 to 32767! < Hit a key > ";
      Acknowledge(12, kOutOfRange, kOutOfRange.size());
      return;
    }
    case TypedPointer::kAccepted:
      break;
  }
  WriteQuestionPointer(Game().Files, kind, next);
  Acknowledge(14, kSuccessful, kSuccessfulBlanks);
}

// A: the review of one kind's submitted questions. Any key but M, T or F keeps the kind chosen
// last in this run; before the first choice there is nothing to review.
void AddQuestions() {
  DoorGotoXY(8, 21);
  DoorSetColor(12, 0);
  DoorWrite("Which question file?   ");
  for (const char* letter : {"M", "T", "F"}) {
    DoorSetColor(15, 0);
    DoorWrite(letter);
    DoorSetColor(10, 0);
    DoorWrite("QUES.TXT   ");
  }
  QuestionKind kind;
  if (QuestionKindFromLetter(static_cast<char>(DoorReadKey()), kind)) Game().AdderKind = static_cast<int>(kind);
  if (Game().AdderKind >= 0) {
    DoorSetColor(0, 0);
    ShowAdderScreen();
    DoorSetColor(0, 0);
    RunQuestionAdder(static_cast<QuestionKind>(Game().AdderKind));
    DoorSetColor(0, 0);
  }
  DoorSetColor(0, 0);
}

}  // namespace

bool SysopMenu() {
  bool left_to_bbs = false;
  std::uint8_t key = 0;
  while (key != 'Q' && key != 'q') {
    DrawMenu();
    key = DoorReadKey();
    switch (key) {
      case 'U':
      case 'u':
        EraseDatabase();
        break;
      case 'R':
      case 'r':
        ResetQuestionPointer();
        break;
      case 'E':
      case 'e':
        left_to_bbs = true;
        key = 'Q';
        break;
      case 'A':
      case 'a':
        AddQuestions();
        break;
      default:
        break;
    }
  }
  return left_to_bbs;
}
