/*
 * Lets the session go on only with ANSI enabled, whether already set, implied by a detected RIP
 * terminal or agreed to by the caller at one of two questions.
 */
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/terminal_detect.h"
#include "door/session/door_session.h"
#include "game/shell/screens.h"
#include "platform/process/exit.h"

namespace {

// Asks the caller to go on; anything but y or Y ends the program.
void AskOrLeave(const char* reply) {
  std::uint8_t key = DoorReadKey();
  if (key != 'y' && key != 'Y') platform::ProgramExit(0, platform::Ending::kDeclinedAnsi);
  DoorWriteLn(" ");
  Door().AnsiEnabled = true;
  DoorSetColor(10, 0);
  DoorWriteLn(reply);
}

}  // namespace

void CheckAnsiTerminal() {
  // Runs before the check below, so a RIP caller is never asked.
  if (DoorDetectRip()) Door().AnsiEnabled = true;
  if (Door().AnsiEnabled) return;
  if (DoorDetectAnsi()) {
    DoorWriteLn(" You currently do not have ANSI enabled on the BBS");
    DoorWriteLn(" ");
    DoorWriteLn("      Quizlord requires ANSI abilities");
    DoorWriteLn(" ");
    DoorWriteLn("   I detect that you are capable of enabling ANSI");
    DoorWriteLn(" ");
    DoorWrite("      Do you wish to Play today?  <y> or <n> :");
    AskOrLeave("       Good!, I feel better already!");
  }
  // A caller who said yes above arrives here too, since AskOrLeave returns only then; a second
  // successful detection skips the question meant for terminals that gave no sign of ANSI.
  if (DoorDetectAnsi()) return;
  DoorWriteLn("  I don't think you are capable of displaying ANSI! ");
  DoorWriteLn("       Do you want to try anyway?  <y> or <n> :");
  AskOrLeave("       Gosh!, I hope this works!");
}
