/*
 * Draws the title from the top down, each logo line ending its own row, and then places the
 * version number and the prompt by cursor address. Without ANSI it goes straight to the key.
 */
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/session/door_session.h"
#include "game/session/game_version.h"
#include "game/shell/logo.h"
#include "game/shell/screens.h"
#include "platform/text/upper_case.h"

namespace {

constexpr std::string_view kName = "QUIZLORD";
constexpr int kLogoColumn = 13;
// One column less than eight full letters; the bars and the cut letter rows share this width, so
// their right edges line up.
constexpr int kLogoWidth = 8 * kLogoLetterWidth - 1;

void Indent(int column) {
  // Counts from 1, so Indent(13) writes 12 spaces and the next character lands in column 13.
  for (int i = 1; i < column; ++i) DoorWrite(" ");
}

void Bar(int color, char block) {
  char bar[kLogoWidth];
  for (char& cell : bar) cell = block;
  Indent(kLogoColumn);
  DoorSetColor(color, 0);
  DoorWriteLn(std::string_view(bar, sizeof bar));
}

void DrawLogo() {
  Bar(4, '\xDC');  // row 2: red shading above
  char row_text[8 * kLogoLetterWidth];
  for (int row = 0; row < kLogoRows; ++row) {  // rows 3-7: the letters
    Indent(kLogoColumn);
    DoorSetColor(14, 0);
    DoorWriteLn(LogoRow(kName, row, row_text).substr(0, kLogoWidth));
  }
  Bar(4, '\xDF');  // row 8: red shadow
  Bar(5, '\xDF');  // row 9: magenta shadow
  DoorWriteLn("");  // row 10
}

}  // namespace

void ShowTitleScreen() {
  DoorSession& door = Door();
  if (door.AnsiEnabled) {
    // Changes the session's own copy of the name, so it stays in upper case after this screen.
    platform::UpperCaseInPlace(door.UserName);
    DoorClearScreen();
    DoorSetColor(7, 0);
    DoorWriteLn("");
    DrawLogo();
    Indent(34);
    DoorSetColor(2, 0);
    DoorWrite("version ");
    // The word above starts in column 34 and takes 8 columns, so the number follows at 42.
    DoorGotoXY(42, 11);
    DoorSetColor(12, 0);
    DoorWrite(kGameVersion);
    DoorGotoXY(25, 23);
    DoorSetColor(15, 0);
    DoorWrite("< Hit any key to continue >");
    DoorSetColor(0, 0);
  }
  DoorReadKey();
  DoorSetColor(0, 0);
}
