/*
 * Plays a turn on one fixed screen: the frame is drawn once, then each question is written into
 * it, answered and judged. PlayTurn passes the questions to AskQuestion in the order of
 * kTurnOrder, and ShowRight or ShowWrong reports the result and waits for a key. Right answers
 * raise the working record's score and the count in the shared turn state, which callers reach
 * through Turn(). Screen positions are fixed numbers counted from 1, so drawing and blanking must
 * agree on them.
 */
#include "game/play/daily_turn.h"

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/play/art.h"
#include "game/session/game_state.h"
#include "game/session/game_version.h"
#include "game/session/turn_save.h"
#include "platform/text/blanks.h"
#include "platform/text/upper_case.h"

namespace {

TurnState turn;

constexpr int kBoxWidth = 77;
constexpr int kBandFirst = 3;
constexpr int kBandLast = 75;

// Rows 1-9: the "Category" label on the left, the logo from column 37.
void DrawLogoRows() {
  for (int row = 1; row <= kTurnLogoRows; ++row) {
    int column = 1;
    if (row == 3 || row == 4) {
      DoorWrite(Blanks(7));
      DoorSetColor(5, 0);
      if (row == 3) {
        DoorWrite("Category");
      } else {
        DoorWriteRepeated(cp437::kHorizontalLine, 8);
      }
      column = 16;
    }
    DoorWrite(Blanks(static_cast<std::size_t>(kTurnLogoColumn - column)));
    DoorSetColor(row == 1 || row == kTurnLogoRows ? 4 : 14, 0);
    DoorWriteLn(TurnLogoRow(row));
  }
}

// A box of three rows, 77 columns: titled top line, a coloured band, bottom line.
void DrawBox(std::string_view title, int band_colour) {
  DoorSetColor(8, 0);
  String top;
  top.Append(cp437::kTopLeft);
  for (int i = 0; i < 8; ++i) top.Append(cp437::kHorizontalLine);
  top.Append(' ');
  DoorWrite(top);
  DoorSetColor(15, 0);
  DoorWrite(title);
  DoorSetColor(8, 0);
  // The corner, eight line cells and a blank take 10 columns; with the 11 characters of "Question
  // : ", 77 - 2 - 9 - 11 = 55 cells bring the right corner to column 77.
  DoorWriteRepeated(cp437::kHorizontalLine, kBoxWidth - 2 - 9 - static_cast<int>(title.size()));
  DoorWriteLn(std::string_view(&cp437::kTopRight, 1));

  DoorWrite(std::string_view(&cp437::kVerticalLine, 1));
  DoorSetColor(0, 0);
  DoorWrite(Blanks(kBandFirst - 2));
  DoorSetColor(0, band_colour);
  DoorWrite(Blanks(kBandLast - kBandFirst + 1));
  DoorSetColor(0, 0);
  DoorWrite(Blanks(kBoxWidth - 1 - kBandLast));
  DoorSetColor(8, 0);
  DoorWriteLn(std::string_view(&cp437::kVerticalLine, 1));

  String bottom;
  bottom.Append(cp437::kBottomLeft);
  for (int i = 0; i < kBoxWidth - 2; ++i) bottom.Append(cp437::kHorizontalLine);
  bottom.Append(cp437::kBottomRight);
  DoorWriteLn(bottom);
}

void DrawTurnScreen() {
  DoorClearScreen();
  DrawLogoRows();
  DoorSetColor(2, 0);
  DoorWrite(Blanks(53));
  DoorWriteLn("version ");
  // The 89 blanks fill row 11 and wrap onto row 12, so the line end puts the first box at row 13
  // and its band at row 14, where ShowQuestion writes.
  DoorWriteLn(Blanks(89));
  DrawBox("Question : ", 1);
  DrawBox("Clues : ", 2);
  DoorWriteLn(Blanks(81));
  DoorGotoXY(63, 10);
  DoorSetColor(12, 0);
  DoorWrite(kGameVersion);
  DoorGotoXY(10, 19);
  DoorSetColor(15, 0);
  DoorWriteLn("Your Answer : ");
}

void ShowQuestion(QuestionKind kind, const QuestionRecord& question) {
  DoorGotoXY(8, 5);
  DoorSetColor(12, 0);
  DoorWrite(Blanks(20));
  DoorGotoXY(8, 5);
  DoorWriteLn(question.Category);

  DoorGotoXY(4, 14);
  DoorSetColor(14, 1);
  // The previous question may have been longer, so its text is blanked in the band's colour first;
  // columns 4-74 stay inside the band.
  DoorWrite(Blanks(71));
  DoorGotoXY(4, 14);
  DoorWriteLn(question.Question);

  DoorSetColor(0, 0);
  DoorGotoXY(4, 17);
  DoorSetColor(15, 2);
  DoorWrite(Blanks(71));
  DoorGotoXY(kind == QuestionKind::kFillInTheBlank ? 26 : 4, 17);
  DoorWriteLn(question.Clues);
}

void ReadAnswer(QuestionKind kind, String& answer) {
  DoorSetColor(0, 0);
  DoorGotoXY(26, 19);
  DoorSetColor(15, 0);
  DoorReadLine(answer);
  // A fill-in question accepts an empty line and has it judged; the other kinds ask again.
  if (kind == QuestionKind::kFillInTheBlank) return;
  while (answer.empty()) {
    DoorGotoXY(26, 19);
    DoorSetColor(15, 0);
    DoorReadLine(answer);
  }
}

void ShowRight(QuestionKind kind) {
  DoorGotoXY(15, 21);
  DoorSetColor(12, 8);
  DoorWrite("CORRECT ANSWER!");
  DoorSetColor(14, 0);
  DoorWrite("   - - Hit a key!");
  AddToScore(Game().Player, 1000);
  NoteTurnPoints();
  ++turn.CorrectCount;
  // Taken before the key wait, so reading the result costs no time. It ends the turn only because
  // the fill-in question comes last in kTurnOrder.
  if (kind == QuestionKind::kFillInTheBlank) turn.EndTime = platform::GetClock().Now();
  DoorReadKey();
  DoorGotoXY(15, 21);
  DoorSetColor(0, 0);
  DoorWrite(Blanks(33));
}

void ShowWrong(std::string_view answer) {
  DoorGotoXY(15, 21);
  DoorSetColor(12, 8);
  DoorWriteLn("INCORRECT ANSWER!");
  DoorGotoXY(15, 22);
  DoorSetColor(15, 0);
  DoorWrite("The correct answer is  ");
  DoorSetColor(10, 0);
  DoorWrite(answer);
  DoorSetColor(14, 0);
  DoorWrite("   < Hit a key! >");
  DoorReadKey();
  DoorSetColor(0, 0);
  DoorGotoXY(15, 21);
  DoorWrite(Blanks(18));
  DoorGotoXY(15, 22);
  DoorWrite(Blanks(46));
}

// The record is taken by value: its answer is upper-cased for ShowWrong to display, and the
// caller's questions stay unchanged.
void AskQuestion(QuestionKind kind, QuestionRecord question) {
  ShowQuestion(kind, question);
  String answer;
  ReadAnswer(kind, answer);
  platform::UpperCaseInPlace(answer);
  platform::UpperCaseInPlace(question.Answer);
  if (AnswerIsRight(answer, question.Answer)) {
    ShowRight(kind);
  } else {
    ShowWrong(question.Answer);
  }
  DoorGotoXY(26, 19);
  DoorSetColor(0, 0);
  DoorWrite(Blanks(35));
  DoorGotoXY(26, 19);
  DoorSetColor(15, 0);
}

constexpr QuestionKind kTurnOrder[] = {QuestionKind::kMultipleChoice, QuestionKind::kTrueFalse,
                                       QuestionKind::kFillInTheBlank};

}  // namespace

TurnState& Turn() { return turn; }

bool AnswerIsRight(std::string_view typed, std::string_view stored) {
  // Equal lengths keep stored[i] in range below and make a mere prefix or an extra blank wrong.
  if (typed.size() != stored.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    if (platform::UpperChar(typed[i]) != platform::UpperChar(stored[i])) return false;
  }
  return true;
}

void PlayTurn(const QuestionRecord (&questions)[kQuestionKinds]) {
  // ShowRight only increments the count, so it must start from zero here. EndTime is not reset: it
  // belongs to this turn only if the fill-in answer was right, which a count of 3 guarantees.
  turn.CorrectCount = 0;
  DrawTurnScreen();
  turn.StartTime = platform::GetClock().Now();
  for (QuestionKind kind : kTurnOrder) AskQuestion(kind, questions[static_cast<int>(kind)]);
  DoorSetColor(0, 0);
}
