#include "game/session/game_session.h"

#include "door/console/door_output.h"
#include "door/session/door_session.h"
#include "game/session/game_state.h"
#include "game/store/game_directory_check.h"
#include "game/store/game_options.h"
#include "game/store/history.h"
#include "game/store/player_file.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "platform/files/dos_error.h"
#include "platform/local/display.h"
#include "platform/process/exit.h"
#include "platform/text/upper_case.h"
#include "platform/time/clock.h"

namespace {

// The store's message for the caller, logged, and the end of the session.
[[noreturn]] void EndWithMessage(const char* message) {
  DoorWriteLnLogged(message);
  platform::ProgramExit(1, platform::Ending::kError);
}

const GameOptions& OptionsOrEnd(const std::optional<GameOptions>& options) {
  if (!options) EndWithMessage(kOptionsMissingMessage);
  return *options;
}

// A bank is found missing at the claim, before the turn screen is drawn: the cursor stands where
// the screen before it left it (the menu's "2.00"). The two lines go where they stood under the
// turn screen, each on a line of its own from column 1 of row 20, white on black; without ANSI,
// where the cursor cannot be placed, after a line end.
[[noreturn]] void ReportMissingBank(const char* message) {
  if (Door().AnsiEnabled) {
    DoorGotoXY(1, 20);
    DoorSetColor(15, 0);
  } else {
    DoorWriteLn("");
  }
  DoorWriteLnLogged(message);
  EndWithMessage("Please let your sysop know you got this error");
}

}  // namespace

bool CallerIsSysop() {
  String sysop = Door().SysopName;
  platform::UpperCaseInPlace(sysop);
  return !sysop.empty() && Door().UserName == sysop.view();
}

void LoadGameData() {
  GameState& game = Game();
  platform::UpperCaseInPlace(Door().UserName);
  game.Today = platform::GetClock().Today();
  GameData data = ReadGameData(game.Files, Door().UserName, game.Today);
  game.Options = OptionsOrEnd(data.Options);
  game.Player = data.Player;
  game.LeaderScore = data.LeaderScore;
  game.history = data.history;
  game.PlayerIndex = data.Index;
  if (data.DatedToday) game.PlayedToday = true;
  if (!data.Found) game.NewPlayer = true;
  if (CallerIsSysop()) game.IsSysop = true;
}

void ReloadPlayer() {
  GameState& game = Game();
  game.Today = platform::GetClock().Today();
  // One hold for the three reads, as in ReadGameData: the options and the history as the sysop
  // and the other nodes left them by now.
  SharedFilesLock lock(game.Files);
  const CallerRecord caller =
      ReadCallerRecord(game.Files, Door().UserName, game.Today, game.PlayerIndex);
  const History history = ReadHistory(game.Files);
  game.Options = OptionsOrEnd(ReadGameOptions(game.Files));
  game.history = history;
  game.Player = caller.Player;
  game.PlayerIndex = caller.Index;
  if (caller.DatedToday) game.PlayedToday = true;
  if (!caller.Found) game.NewPlayer = true;
}

PlayerRecord PlayerRecordToSave() {
  GameState& game = Game();
  PlayerRecord caller = game.Player;
  caller.Name = PlayerRecordName(Door().UserName);
  SetPlayerRecordDate(caller, game.Today);
  return caller;
}

PlayerRecord SavePlayer() {
  KeepPlayerCopy();
  const PlayerRecord caller = PlayerRecordToSave();
  SavePlayer(Game().Files, caller);
  // The question pointers are not written here: the turn claimed its questions before it began.
  RestorePlayerCopy();
  DoorSetColor(0, 0);
  return caller;
}

void KeepPlayerCopy() { Game().PlayerCopy = Game().Player; }

void RestorePlayerCopy() { Game().Player = Game().PlayerCopy; }

void CheckOptionsFile() {
  if (!OptionsFileOpens(Game().Files)) EndWithMessage(kOptionsMissingMessage);
}

void LoadQuestionPointers() { LoadQuestionPointers(Game().Files, Game().NextQuestion); }

void ClaimTurnQuestions(QuestionRecord (&questions)[kQuestionKinds], const PlayerRecord* turn) {
  GameState& game = Game();
  if (turn == nullptr) {
    if (const char* missing = ClaimQuestions(game.Files, questions, game.NextQuestion)) {
      ReportMissingBank(missing);
    }
    return;
  }
  TurnClaim claim{*turn, game.TurnInPlay};
  if (const char* missing = ClaimQuestions(game.Files, questions, game.NextQuestion, &claim)) {
    ReportMissingBank(missing);
  }
  game.TurnInPlay = claim.Slot;
}

void RequireWritableGameDirectory(const GameFiles& files) {
  if (GameDirectoryWritable(files)) return;
  String message("\a\a\xFE ");
  message.Append(UnwritableGameDirectoryText(files).view());
  platform::WriteLocalMessage(message.view());
  platform::WriteLocalMessage("\r\n");
  platform::ProgramExit(platform::kDosAccessDenied, platform::Ending::kStartupError);
}
