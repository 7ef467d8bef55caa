#include "door/sysop/door_shell.h"

#include "door/console/ansi_interpreter.h"
#include "door/console/door_output.h"
#include "door/sysop/door_chat.h"
#include "platform/host/dos_process.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"

namespace {

// Apart from the chat's, so that the shell also works from inside a chat.
std::uint8_t shell_screen[platform::Screen::kBytes];

}  // namespace

void DoorShell() {
  platform::Screen& screen = platform::LocalScreen();
  const int column = screen.CursorX();
  const int row = screen.CursorY();
  const int foreground = DoorForeground();
  const int background = DoorBackground();
  ScreenSave(1, 1, platform::Screen::kColumns, platform::Screen::kRows, shell_screen);

  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn("Your sysop has dropped to DOS.....");

  String directory;
  const bool noted = platform::GetCurrentDirectory(directory);

  // The sysop's screen only: the caller keeps the message above until the sysop is back.
  screen.set_attribute(0x07);
  screen.ClearWindow();
  screen.WriteText("Type EXIT to return to the door.....\r\n");

  const String interpreter = platform::EnvironmentValue("COMSPEC");
  if (!interpreter.empty()) platform::GetProgramRunner().Run(interpreter, "");

  // A path too long for a string cannot be noted; the program run cannot have moved this
  // process away from it, so the door stays where it is rather than fail.
  if (noted) {
    const int error = platform::ChangeDirectory(directory);
    if (error != 0) platform::RuntimeError(error);
  }

  ScreenRestore(1, 1, platform::Screen::kColumns, platform::Screen::kRows, shell_screen);
  screen.GotoXY(column, row);
  DoorRepaintScreen(shell_screen, column, row, foreground, background);
}
