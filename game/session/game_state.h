// The session's state for the whole run: its game directory, the caller's working record and
// kept copy, the options, the history, the session flags, today's date and the next-question
// pointers. The store's operations take a directory and values; only the session's
// (LoadGameData, SavePlayer, CheckGameEnd, ...) act on this state.
#pragma once

#include <cstdint>

#include "game/league/board/board_league.h"
#include "game/store/game_options.h"
#include "game/store/history.h"
#include "game/store/player_file.h"
#include "game/store/question_bank.h"
#include "platform/time/clock.h"

struct GameState {
  GameFiles Files;          // the game directory: the current one
  PlayerRecord Player;      // the working record
  PlayerRecord PlayerCopy;  // the kept copy
  std::int32_t PlayerIndex = -1;  // where the caller's record was at the last read; -1: not there
  GameOptions Options;
  History history;
  bool PlayedToday = false;
  bool IsSysop = false;
  bool NewPlayer = false;
  bool GameWasReset = false;
  bool ResetDue = false;      // end-of-game flags of the start-up check
  bool ResetChecked = false;
  platform::CalendarDate Today;
  std::int32_t LeaderScore = 0;
  std::int16_t NextQuestion[kQuestionKinds] = {0, 0, 0};
  // The slot of the turn being played (turns_in_play.h), from its claim to its save; -1: none.
  int TurnInPlay = -1;
  // The kind chosen last at the question submission's kind menu and at the sysop's question
  // adder; -1 before the first choice of the run.
  int SubmissionKind = -1;
  int AdderKind = -1;
  // The board's league: off until LoadGameData's caller starts it (BoardLeague::Start).
  BoardLeague League;
};

// The one state of the session; a run starts from GameState{}, and assigning one starts afresh.
GameState& Game();
