#include "game/shell/main_loop.h"

#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/league/board/board_league.h"
#include "game/play/daily_turn.h"
#include "game/play/instructions.h"
#include "game/play/league_screen.h"
#include "game/play/makeup_days.h"
#include "game/play/scoreboard.h"
#include "game/play/turn_scoring.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/session/turn_save.h"
#include "game/shell/screens.h"
#include "game/store/shared_files_lock.h"
#include "game/sysop/sysop_menu.h"
#include "platform/text/blanks.h"

namespace {

void PlayCommand() {
  GameState& game = Game();
  // The turn's re-check comes first: the caller may have played at another node since this one
  // loaded the data, and is then refused as when the record was dated today at start-up. The
  // turn's three questions are claimed in the same hold of the lock, and from then on the turn
  // counts, however it ends.
  QuestionRecord questions[kQuestionKinds];
  if (!game.PlayedToday) {
    SharedFilesLock lock(game.Files);
    ReloadPlayer();
    if (!game.PlayedToday) BeginTurn(questions, false);
  }
  if (game.PlayedToday) {
    DoorGotoXY(15, 20);
    DoorSetColor(15, 0);
    DoorWriteLn("Already played today, try again tomorrow!");
    DoorGotoXY(15, 21);
    DoorSetColor(14, 0);
    DoorWriteLn("           < Hit any Key >");
    DoorReadKey();
    DoorGotoXY(15, 20);
    DoorSetColor(0, 0);
    DoorWriteLn(Blanks(42));
    DoorGotoXY(15, 21);
    DoorWriteLn(Blanks(27));
  } else {
    PlayTurn(questions);
    ScoreTurn();
    ++game.Player.DaysPlayed;
    KeepPlayerCopy();
    SaveTurn();
    RestorePlayerCopy();
    ShowMainMenu();
  }
  game.PlayedToday = true;
}

void MakeupCommand() {
  GameState& game = Game();
  if (game.Options.GameEnd != "0") return;
  if (game.PlayedToday) {
    PlayMakeupDays();
    ShowMainMenu();
    return;
  }
  DoorGotoXY(10, 20);
  DoorSetColor(15, 0);
  DoorWriteLn("      You have to play today's turn first!");
  DoorSetColor(12, 0);
  DoorWriteLn("                     < Any Key to Continue >");
  DoorSetColor(0, 0);
  DoorReadKey();
  DoorGotoXY(10, 20);
  DoorWriteLn(Blanks(48));
  DoorWriteLn(Blanks(48));
}

// Left through Exit to BBS, the sysop menu is followed by the exit screen; either way the main
// menu is drawn again, also before the program ends. True after Exit to BBS.
bool SysopCommand() {
  const bool left_to_bbs = SysopMenu();
  if (left_to_bbs) ShowExitScreen();
  DoorSetColor(0, 0);
  ShowMainMenu();
  return left_to_bbs;
}

}  // namespace

void MainLoop() {
  std::uint8_t menu_key = 0;
  do {
    menu_key = DoorReadKey();
    switch (menu_key) {
      case 'P':
      case 'p':
        PlayCommand();
        break;
      case 'V':
      case 'v':
        KeepPlayerCopy();
        ShowScoreboard();
        ShowMainMenu();
        break;
      case 'L':
      case 'l':
        if (Game().League.On()) {
          ShowLeagueStandings();
          ShowMainMenu();
        }
        break;
      case 'I':
      case 'i':
        ShowInstructions();
        ShowMainMenu();
        break;
      case 'M':
      case 'm':
        MakeupCommand();
        break;
      case 'Q':
      case 'q':
        menu_key = 'E';
        break;
      case 'X':
      case 'x':
        menu_key = 'e';
        break;
      case 'S':
      case 's':
        if (Game().IsSysop && SysopCommand()) return;
        break;
      default:
        break;
    }
    if (menu_key == 'E' || menu_key == 'e') ShowExitScreen();
  } while (menu_key != 'E' && menu_key != 'e');
}
