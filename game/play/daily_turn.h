// One turn of three questions (multiple choice, true/false, fill in the blank) on one screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/store/question_bank.h"
#include "platform/time/clock.h"

struct TurnState {
  std::int16_t CorrectCount = 0;   // right answers of the last turn, 0-3
  platform::TimeOfDay StartTime;   // taken once the turn screen is drawn
  platform::TimeOfDay EndTime;     // taken when the third answer is right; else kept
};

TurnState& Turn();

// Plays the turn on the three questions claimed for it (ClaimTurnQuestions), indexed by
// QuestionKind: adds 1000 to the working record's Score per right answer. Writes nothing to disk.
void PlayTurn(const QuestionRecord (&questions)[kQuestionKinds]);

// True when the typed answer equals the stored one, both upper-cased (a-z only); nothing is
// trimmed.
bool AnswerIsRight(std::string_view typed, std::string_view stored);
