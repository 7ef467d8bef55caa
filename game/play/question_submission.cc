#include "game/play/question_submission.h"

#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/session/game_state.h"
#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/question_entry.h"
#include "game/store/shared_files_lock.h"
#include "game/store/submitted_question.h"
#include "platform/files/dos_file.h"

namespace {

struct Examples {
  std::string_view question;
  std::string_view clues;
  std::string_view answer;
};

// Indexed by QuestionKind. The board and its number are made up (555-01xx is never a real
// line).
constexpr Examples kExamples[kQuestionKinds] = {
    {"Example:  What is the phone number of the Trivia Tavern BBS?",
     "Example:  a) 555-0142  b) 1200  c) 2400  d) 9600", "Example:  a"},
    {"Example:  555-0142 is the phone number of the Trivia Tavern BBS?", "Example:  T  or  F",
     "Example:  T"},
    {"Example:  What is the phone number of the Trivia Tavern BBS?", "Example:  ********",
     "Example:  555-0142"},
};

constexpr std::string_view kCategoryExample = "Example:  Pot Luck, Sports, Entertainment, Science, etc.";
constexpr std::string_view kShortRuler = "    .........1.........2";
constexpr std::string_view kLongRuler =
    "    .........1.........2.........3.........4.........5.........6.........7";

// The kind menu until a kind is in force; false on Q.
bool ChooseKind() {
  int& kind = Game().SubmissionKind;
  for (;;) {
    DoorClearScreen();
    DoorGotoXY(5, 3);
    DoorSetColor(10, 0);
    DoorWriteLn("            Which type of question do you want to enter?");
    DoorSetColor(15, 0);
    DoorGotoXY(5, 4);
    DoorWriteLn("<M>ultiple Choice    <T>rue/False    <F>ill in the blank   <Q>uit");
    const char key = static_cast<char>(DoorReadKey());
    DoorWriteLn(" ");
    if (key == 'Q' || key == 'q') return false;
    QuestionKind chosen;
    if (QuestionKindFromLetter(key, chosen)) kind = static_cast<int>(chosen);
    if (kind >= 0) return true;
  }
}

// One part: the heading, the example, the ruler, and the typed line with its control
// characters dropped.
void ReadPart(std::string_view heading, std::string_view indent, std::string_view example,
              std::string_view ruler, String& text) {
  DoorSetColor(14, 0);
  DoorWriteLn(heading);
  DoorSetColor(15, 0);
  DoorWrite(indent);
  DoorWriteLn(example);
  DoorSetColor(10, 0);
  DoorWriteLn(ruler);
  DoorWrite("    ");
  DoorSetColor(15, 0);
  String typed;
  DoorReadLine(typed);
  text.Clear();
  for (char ch : typed.view()) {
    const auto code = static_cast<unsigned char>(ch);
    if (code >= 32 && code != 127) text.Append(ch);
  }
}

void AppendEntry(const String& file_name, const SubmittedQuestion& entry) {
  // Under the shared lock: the sysop's review on another node replaces this file.
  SharedFilesLock lock(Game().Files);
  platform::TextFile file;
  Check(file.Append(file_name));
  WriteSubmittedEntry(file, entry);
  Check(file.Close());
}

}  // namespace

void SubmitQuestion() {
  if (!ChooseKind()) return;
  const int kind = Game().SubmissionKind;
  const String file_name = Game().Files.Path(kSubmittedQuestionFiles[kind]);
  const Examples& examples = kExamples[kind];
  {
    // The file is made sure of before the first prompt, and written only at the end, so that
    // an unfinished question leaves nothing behind.
    SharedFilesLock lock(Game().Files);
    platform::TextFile file;
    Check(file.Append(file_name));
    Check(file.Close());
  }

  SubmittedQuestion entry;
  String text;
  DoorClearScreen();
  ReadPart("    Please enter the category  (20 characters or less)", "     ", kCategoryExample, kShortRuler, text);
  entry.Category = text.view();
  DoorWriteLn(" ");
  ReadPart("             Please enter your question  (70 characters or less)", "    ", examples.question, kLongRuler,
           text);
  entry.Question = text.view();
  DoorWriteLn(" ");
  ReadPart("             Please enter the possible answers  (70 characters or less)", "    ", examples.clues,
           kLongRuler, text);
  entry.Clues = text.view();
  ReadPart("               Please enter the answer  (70 characters or less)", "    ", examples.answer, kLongRuler,
           text);
  entry.Answer = text.view();
  entry.Separator = kEntrySeparator;

  DoorSetColor(14, 0);
  DoorGotoXY(15, 20);
  DoorWriteLn("Thank you for entering a question");
  DoorSetColor(15, 0);
  DoorGotoXY(22, 22);
  DoorWriteLn(" <Hit any key>");
  DoorSetColor(0, 0);
  DoorReadKey();

  AppendEntry(file_name, entry);
  DoorSetColor(0, 0);
}
