#include "game/shell/game_run.h"

#include "door/session/door_session.h"
#include "game/league/board/board_league.h"
#include "game/league/board/board_side.h"
#include "game/play/league_bulletin_writer.h"
#include "game/session/caller_lock_wait.h"
#include "game/session/game_end.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/session/game_version.h"
#include "game/shell/main_loop.h"
#include "game/shell/screens.h"
#include "game/store/shared_files_lock.h"
#include "platform/process/exit.h"

void GameMain() {
  Door().ProgramTitle = "Quizlord  ";
  Door().ProgramTitle.Append(kGameVersion);
  ServeCallerWhileWaiting(true);
  CheckOptionsFile();
  // Before the caller sees anything: a directory the door cannot write would fail at the first
  // lock or save, after the title and the caller's wait.
  RequireWritableGameDirectory(Game().Files);
  CheckAnsiTerminal();
  Game().ResetDue = false;
  Game().ResetChecked = false;
  ShowTitleScreen();
  SetLeagueBulletinWriter(WriteConfiguredLeagueBulletins);
  {
    // The logon's one hold of the lock: the caller's data, the league's own files brought up to
    // date (a board that joins counts from the players as they stand), and the check of the
    // game's end on the files as they are then, the first step that may write the game's files.
    SharedFilesLock lock(Game().Files);
    LoadGameData();
    Game().League.Start(Game().Files);
    CheckGameEnd();
  }
  ShowMainMenu();
  MainLoop();
  platform::ProgramExit(0, platform::Ending::kNormal);
}
