// The sysop's review of the questions players submitted, one kind at a time: each entry is
// added to the kind's bank (A), kept for a later review (N) or deleted after a confirmation
// (K, then Y).
#pragma once

#include "game/store/question_bank.h"

// Draws the adder screen.
void ShowAdderScreen();

// The review of `kind`'s submitted-question file ("mques.txt", ...), a missing file or bank
// being created empty. Each decision reaches the files at once, under the shared lock, as they
// are then: A appends the entry to the bank in place now (an import may have replaced it) and
// takes it out of the submitted file, K then Y takes it out, N and Q leave it where it is; the
// submitted file is rewritten through "ques.tmp" and put in place in one step, so that entries
// appended by players meanwhile stay. An A cut off by a kill or a crash is finished by the next
// step of any review ("ques.add"): each entry is then in the bank or still waiting, not both.
// A key other than N, A, K or Q shows the same entry again. The review ends at Q and after N,
// A or K on the last entry.
// While one review of a kind runs, a review of the same kind at another node is refused: it
// says so where the entries are shown and ends at the next key, changing nothing.
void RunQuestionAdder(QuestionKind kind);
