#include "game/shell/game_run.h"

#include "door/session/door_session.h"
#include "game/data/game_state.h"
#include "game/shell/main_loop.h"
#include "game/shell/screens.h"
#include "platform/exit.h"

void GameMain() {
  Door().ProgramTitle = "Quizlord  2.00";
  // The options file is checked here (game data).
  CheckAnsiTerminal();
  Game().ResetDue = false;
  Game().ResetChecked = false;
  ShowTitleScreen();
  // The game data is loaded and the end of the game checked here (game data).
  ShowMainMenu();
  MainLoop();
  platform::ProgramExit(0);
}
