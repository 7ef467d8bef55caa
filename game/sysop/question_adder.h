// The sysop's review of the questions players submitted, one kind at a time: each entry is
// added to the kind's bank (A), kept for a later review (N) or deleted after a confirmation
// (K, then Y).
#pragma once

#include "game/data/question_bank.h"

// Draws the adder screen.
void ShowAdderScreen();

// The review of `kind`'s submitted-question file ("mques.txt", ...), a missing file or bank
// being created empty. Added entries are appended to the bank as whole records; kept entries
// go to "ques.tmp", which takes the submitted file's place only in PutKeptQuestionsInPlace.
// A key other than N, A, K or Q shows the same entry again. The review ends at Q and after N,
// A or K on the last entry; an entry still undecided then (Q, a K declined) is kept.
void RunQuestionAdder(QuestionKind kind);

// After RunQuestionAdder: copies the entries the review never reached to "ques.tmp", including
// any a player appended meanwhile, and puts it in place of the submitted file in one step once
// it is on the disk. Under the node lock, so that no submission falls between the two.
void PutKeptQuestionsInPlace();
