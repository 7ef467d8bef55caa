#include "game/play/makeup_days.h"

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/play/daily_turn.h"
#include "game/play/turn_scoring.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/session/turn_save.h"
#include "platform/text/blanks.h"
#include "platform/time/clock.h"

namespace {

// The prompt under a refusal and its key. The message and prompt are blanked after the key, so
// that a second refusal does not stand over the rest of a longer first one.
void WaitAfterRefusal(std::string_view prompt, bool line_end) {
  DoorSetColor(12, 0);
  if (line_end) {
    DoorWriteLn(prompt);
  } else {
    DoorWrite(prompt);
  }
  DoorSetColor(0, 0);
  DoorReadKey();
  DoorGotoXY(10, 20);
  DoorWrite(Blanks(50));
  DoorGotoXY(1, 21);
  DoorWrite(Blanks(prompt.size()));
}

// The turn itself is the day's turn; only the counts differ, and the game data is not loaded
// again first: the turn goes on from the working record as it stands.
void PlayMakeupTurn() {
  GameState& game = Game();
  QuestionRecord questions[kQuestionKinds];
  BeginTurn(questions, true);
  PlayTurn(questions);
  ScoreTurn();
  ++game.Player.DaysPlayed;
  ++game.Player.MakeupsToday;
  KeepPlayerCopy();
  SaveTurn();
  RestorePlayerCopy();
}

}  // namespace

void PlayMakeupDays() {
  GameState& game = Game();
  game.Today = platform::GetClock().Today();
  const std::int16_t max_makeups = game.Options.MaxMakeups;
  const std::int16_t today = static_cast<std::int16_t>(game.Today.day);

  if (max_makeups == 0) {
    DoorGotoXY(10, 20);
    DoorSetColor(15, 0);
    DoorWriteLn("  Your Sysop does not wish to allow Makeup Days!");
    WaitAfterRefusal("                     < Any Key to Continue >", false);
  }
  if (game.Player.MakeupsToday >= max_makeups && max_makeups != 0) {
    DoorGotoXY(10, 20);
    DoorSetColor(15, 0);
    DoorWrite("  Your Sysop only allows ");
    DoorSetColor(10, 0);
    DoorWriteInt(max_makeups);
    DoorSetColor(15, 0);
    DoorWriteLn(" Makeup Days per Day!");
    WaitAfterRefusal("                     < Any Key to Continue >", false);
  }
  if (game.Player.DaysPlayed == today) {
    DoorGotoXY(10, 20);
    DoorSetColor(15, 0);
    DoorWriteLn("        You have played every day!");
    WaitAfterRefusal("                 < Any Key to Continue >", true);
  }
  if (max_makeups > 0 && game.Player.MakeupsToday < max_makeups && game.Player.DaysPlayed < today) {
    PlayMakeupTurn();
  }
}
