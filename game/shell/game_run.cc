#include "game/shell/game_run.h"

#include "door/session/door_session.h"
#include "game/data/game_options.h"
#include "game/data/game_state.h"
#include "game/data/game_version.h"
#include "game/data/history.h"
#include "game/data/player_file.h"
#include "game/data/shared_files_lock.h"
#include "game/league/board_league.h"
#include "game/league/board_side.h"
#include "game/play/league_bulletin_writer.h"
#include "game/shell/main_loop.h"
#include "game/shell/screens.h"
#include "platform/process/exit.h"

void GameMain() {
  Door().ProgramTitle = "Quizlord  ";
  Door().ProgramTitle.Append(kGameVersion);
  SharedFilesLock::ServeCallerWhileWaiting(true);
  CheckOptionsFile();
  CheckAnsiTerminal();
  Game().ResetDue = false;
  Game().ResetChecked = false;
  ShowTitleScreen();
  LoadGameData();
  // Before the game's end check, the first step that may write the game's files: the league's
  // own are brought up to date, and a board that joins counts from the players as they stand.
  SetLeagueBulletinWriter(WriteConfiguredLeagueBulletins);
  StartLeague(Game().Files);
  CheckGameEnd();
  ShowMainMenu();
  MainLoop();
  platform::ProgramExit(0, platform::Ending::kNormal);
}
