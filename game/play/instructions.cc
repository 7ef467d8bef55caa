/*
 * Draws the rules as a framed page, or shows a text file to callers without ANSI, then waits for a
 * key. The box is written from row 1 down without moving the cursor, so the top edge, the inside
 * rows and the bottom edge must come in that order, each ending its line exactly once. The inside
 * text comes from a fixed table; only the winner line below the box depends on the current game.
 */
#include "game/play/instructions.h"

#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/door_show_file.h"
#include "door/session/door_session.h"
#include "game/play/art.h"
#include "game/session/game_state.h"

namespace {

constexpr int kBoxColor = 9;  // bright blue
constexpr int kBoxLeft = 2;
constexpr int kBoxRight = 79;
constexpr int kFirstRow = 1;
constexpr int kLastRow = 21;

// Rows and columns count from 1. The column plus the text's length must not exceed kBoxRight, or
// the right side of the box no longer lines up.
struct TextLine {
  int row;
  int column;
  int color;
  std::string_view text;
};

// The text keeps its wording as players have always read it, "recieve" included.
constexpr TextLine kText[] = {
    {3, 13, 15, "Quizlord is a door game competition that runs on a monthly"},
    {4, 7, 15, "basis, or to a score set by the sysop.  You can only play the game"},
    {5, 7, 15, "once per day.  You will be given the chance to answer 3 trivia"},
    {6, 7, 15, "questions ( 1 multiple choice, 1 true or false, and 1 fill in the"},
    {7, 7, 15, "blank), and will be scored based on the following:"},
    {9, 13, 10, "1000  points for each question answered correctly"},
    {10, 13, 13, "2000  point bonus for answering all three correctly"},
    {12, 13, 14, "If you get all three correct in less than one minute, you will"},
    {13, 13, 14, "recieve 10 points for each second under one minute"},
    {15, 13, 15, "At the end of each question, you will be told whether you were"},
    {16, 7, 15, "correct, if not, the answer is given to you.  If you haven't missed"},
    {17, 7, 15, "a question yet, be sure not to just sit there, because you will be"},
    {18, 7, 15, "losing time.  When you are finished answering questions, you have the"},
    {19, 7, 15, "opportunity to enter your own question for others to answer."},
};

// Gives the first entry for the row, so a second one for the same row would not be drawn. Rows
// without an entry, such as 2 and 8, give null.
const TextLine* TextOn(int row) {
  for (const TextLine& line : kText) {
    if (line.row == row) return &line;
  }
  return nullptr;
}

// Row 1: the top edge with the title from column 7.
void DrawTopEdge() {
  constexpr std::string_view kTitle = "Quizlord Instructions";
  DoorWrite(" ");
  DoorSetColor(kBoxColor, 0);
  DoorWrite(std::string_view(&cp437::kTopLeft, 1));
  DoorWriteRepeated(cp437::kHorizontalLine, 2);
  DoorWrite("  ");
  DoorSetColor(11, 0);
  DoorWrite(kTitle);
  DoorWrite("  ");
  DoorSetColor(kBoxColor, 0);
  // The title ends two blanks before column 7 + its length + 2; the edge runs on to column 78.
  const int edge_from = 7 + static_cast<int>(kTitle.size()) + 2;
  // The title has 21 characters, so edge_from is 30 and 49 line cells fill columns 30-78, leaving
  // 79 for the corner.
  DoorWriteRepeated(cp437::kHorizontalLine, kBoxRight - edge_from);
  DoorWriteLn(std::string_view(&cp437::kTopRight, 1));
}

void DrawBottomEdge() {
  DoorWrite(" ");
  DoorSetColor(kBoxColor, 0);
  DoorWrite(std::string_view(&cp437::kBottomLeft, 1));
  DoorWriteRepeated(cp437::kHorizontalLine, kBoxRight - kBoxLeft - 1);
  DoorWriteLn(std::string_view(&cp437::kBottomRight, 1));
}

// Rows 2-20: the sides, and the row's text padded so that the right side stands at column 79.
void DrawInsideRow(int row) {
  DoorWrite(" ");
  DoorSetColor(kBoxColor, 0);
  DoorWrite(std::string_view(&cp437::kVerticalLine, 1));
  // The next cell to write. Row 9 has 49 characters from column 13, which moves it to 62, and 17
  // blanks then reach column 78; without text it stays 3 and 76 blanks are written.
  int column = kBoxLeft + 1;
  if (const TextLine* line = TextOn(row)) {
    DoorWriteRepeated(' ', line->column - column);
    DoorSetColor(line->color, 0);
    DoorWrite(line->text);
    column = line->column + static_cast<int>(line->text.size());
  }
  DoorWriteRepeated(' ', kBoxRight - column);
  DoorSetColor(kBoxColor, 0);
  DoorWriteLn(std::string_view(&cp437::kVerticalLine, 1));
}

void DrawWinnerLine() {
  const String& game_end = Game().Options.GameEnd;
  // Compared as text: exactly "0" means a monthly game, and another value is shown as the target
  // score.
  if (game_end != "0") {
    DoorSetColor(12, 0);
    DoorGotoXY(18, 22);
    DoorWrite("The winner is first to attain ");
    DoorSetColor(10, 8);
    DoorWrite(game_end);
    DoorSetColor(12, 0);
    DoorWriteLn(" points!");
  } else {
    DoorSetColor(12, 8);
    DoorGotoXY(10, 22);
    DoorWrite(" The winner is determined by the highest score of the month!");
  }
}

}  // namespace

void ShowInstructions() {
  if (Door().AnsiEnabled) {
    DoorClearScreen();
    DrawTopEdge();
    for (int row = kFirstRow + 1; row < kLastRow; ++row) DrawInsideRow(row);
    DrawBottomEdge();
    DrawWinnerLine();
  } else {
    DoorShowFile("instruct.asc", true);
  }
  // Awaited on both routes, after any prompt of the pager, so the page stays up until the caller
  // has read it.
  DoorReadKey();
  DoorSetColor(0, 0);
}
