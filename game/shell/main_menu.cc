/*
 * Draws the main menu and the exit screen through the door's output. With ANSI the menu is built
 * line by line: each row writes its slice of the box and then, where there is one, its slice of
 * the logo, which relies on the cursor standing just right of the box. Without ANSI a text file is
 * shown instead. League membership selects the button table, and the sysop gets one more button
 * below the box. Menu keys are read elsewhere; only the exit screen waits for one itself.
 */
#include <cstddef>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/door_show_file.h"
#include "door/session/door_session.h"
#include "game/league/board/board_league.h"
#include "game/session/game_state.h"
#include "game/session/game_version.h"
#include "game/shell/logo.h"
#include "game/shell/screens.h"

namespace {

constexpr int kBoxInside = 27;  // the box stands at columns 4-32
constexpr int kBoxColor = 9;

// A label is one hot letter and twelve more characters, padded with blanks. With seven blanks on
// either side that makes 7 + 1 + 12 + 7 = 27, the inside of the box; a label of another length
// would shift the right edge and the logo.
struct Button {
  int row;
  const char* hot;
  const char* rest;
};

constexpr Button kButtons[] = {
    {5, "P", "lay Game    "}, {7, "V", "iew Scores  "}, {9, "I", "nstructions "},
    {11, "M", "akeup Days  "}, {13, "E", "xit to BBS  "},
};
// A board in a league has a sixth button: the six stand on rows 4-14 of the same box.
constexpr Button kLeagueButtons[] = {
    {4, "P", "lay Game    "},  {6, "V", "iew Scores  "}, {8, "L", "eague Scores"},
    {10, "I", "nstructions "}, {12, "M", "akeup Days  "}, {14, "E", "xit to BBS  "},
};

// The logo beside the box: "QUIZ" on rows 4-8, "LORD" on rows 9-13.
struct LogoLine {
  int first_row;
  const char* word;
  int color;
};
constexpr LogoLine kLogoLines[] = {{4, "QUIZ", 14}, {9, "LORD", 12}};

// Taking the array by reference lets the five-button and six-button tables share one search. Null
// means the row has no button and stays blank.
template <std::size_t N>
const Button* ButtonOn(const Button (&buttons)[N], int row) {
  for (const Button& button : buttons) {
    if (button.row == row) return &button;
  }
  return nullptr;
}

void BoxRow(int row, bool league) {
  DoorWrite("   ");
  DoorSetColor(kBoxColor, 0);
  if (row == 3 || row == 15) {
    DoorWrite(row == 3 ? "\xC9" : "\xC8");
    DoorWriteRepeated('\xCD', kBoxInside);
    DoorWrite(row == 3 ? "\xBB" : "\xBC");
    return;
  }
  DoorWrite("\xBA");
  const Button* button = league ? ButtonOn(kLeagueButtons, row) : ButtonOn(kButtons, row);
  if (button == nullptr) {
    DoorWriteRepeated(' ', kBoxInside);
  } else {
    DoorWriteRepeated(' ', 7);
    DoorSetColor(14, 3);
    DoorWrite(button->hot);
    DoorSetColor(0, 3);
    DoorWrite(button->rest);
    DoorSetColor(kBoxColor, 0);
    DoorWriteRepeated(' ', 7);
  }
  DoorWrite("\xBA");
}

// The two words cover separate rows, so at most one is drawn per call. Row 8 is the last of "QUIZ"
// (8 - 4 = 4); on row 9 that word gives 5 and is skipped, while "LORD" gives 0.
void LogoPart(int row) {
  for (const LogoLine& line : kLogoLines) {
    int logo_row = row - line.first_row;
    if (logo_row < 0 || logo_row >= kLogoRows) continue;
    // Sized for four letters, 28 bytes; a longer word in kLogoLines needs a larger buffer.
    char text[4 * kLogoLetterWidth];
    DoorWrite("   ");  // columns 33-35
    DoorSetColor(line.color, 0);
    DoorWrite(LogoRow(line.word, logo_row, text));
  }
}

// The middle line must match the 23 columns of the edges: 2 + 3 + 16 + 2.
void SysopButton() {
  DoorGotoXY(1, 16);
  DoorWrite("   ");
  DoorSetColor(4, 0);
  DoorWriteRepeated('\xDC', 23);
  DoorWriteLn("");
  DoorWrite("   ");
  DoorWrite("\xDB\xDB");
  DoorSetColor(14, 3);
  DoorWrite("  S");
  DoorSetColor(0, 3);
  DoorWrite("ysop Functions  ");
  DoorSetColor(4, 0);
  DoorWrite("\xDF\xDB");
  DoorWriteLn("");
  DoorWrite("   ");
  DoorWriteRepeated('\xDF', 23);
  DoorWriteLn("");
  DoorSetColor(0, 0);
  DoorGotoXY(1, 22);
}

}  // namespace

void ShowMainMenu() {
  const bool league = Game().League.On();
  if (!Door().AnsiEnabled) {
    DoorShowFile("screen2.asc", false);
    // The text screen is the sysop's and lists the game's own keys; the league's comes after it.
    if (league) DoorWriteLn("    [L] League Scores");
    // Returning here also skips the sysop button, though the main loop still accepts S from a
    // sysop.
    return;
  }
  DoorClearScreen();
  DoorSetColor(7, 0);
  DoorWriteLn("");
  DoorWriteLn("");
  for (int row = 3; row <= 15; ++row) {
    BoxRow(row, league);
    LogoPart(row);
    DoorWriteLn("");
  }
  DoorGotoXY(45, 14);
  DoorSetColor(10, 0);
  DoorWrite("Version");
  DoorGotoXY(53, 14);
  DoorSetColor(12, 0);
  DoorWrite(kGameVersion);
  // Leaves black on black, so text written next stays unseen until a colour is set.
  DoorSetColor(0, 0);
  if (Game().IsSysop) SysopButton();
}

void ShowExitScreen() {
  DoorClearScreen();
  DoorGotoXY(22, 3);
  DoorSetColor(14, 0);
  DoorWrite("Thanks for playing ");
  DoorSetColor(10, 0);
  DoorWriteLn("Quizlord");
  DoorGotoXY(25, 5);
  DoorSetColor(15, 0);
  DoorWriteLn("I hope we see you tomorrow!");
  DoorGotoXY(19, 21);
  DoorSetColor(15, 0);
  DoorWrite("<Hit any key> to return to ");
  DoorSetColor(12, 0);
  DoorWrite(Door().BbsName);
  DoorSetColor(15, 0);
  // Holds the screen until the caller has read it, as the code that called this may clear it at
  // once.
  DoorReadKey();
  DoorWriteLn("");
  DoorSetColor(7, 0);
}
