// The save of a turn just played (the day's or a makeup), with everything that follows it under
// the same hold of the game's lock: the league's count and the bulletins.
#pragma once

#include "game/store/question_bank.h"

// Claims the turn's three questions and puts the turn in play (turns_in_play.h): from now on it
// counts as the day's turn (a makeup turn as one of today's makeups), with the points it earns,
// however it ends. The working record is counted as the save after the turn will store it.
void BeginTurn(QuestionRecord (&questions)[kQuestionKinds], bool makeup);
// The points of the turn so far, as the working record holds them, for the turn in play.
void NoteTurnPoints();

// Saves the working record, as SavePlayer stores it, together with the turns other nodes are
// waiting to save (waiting_turns.h) and those cut off at nodes that have ended (turns_in_play.h),
// counts them into the league and writes the bulletins, in one hold of the lock; or, when
// another node's save has already stored this turn with its own, writes nothing. Either way the
// turn is on the disk when it returns, no longer in play, and the colour is 0 on 0.
void SaveTurn();
