// The session's operations over the store: the caller's data read from the session's game
// directory into Game() and written back from it, and the claims of the caller's questions.
// Where the store gives back a message for the caller (a missing options.cfg or bank), the
// session shows it and ends with status 1.
#pragma once

#include "game/store/game_files.h"
#include "game/store/player_record.h"
#include "game/store/question_bank.h"

// Whether the caller is the sysop: Door().UserName is DOOR.CFG's sysop name, upper-cased. An
// empty sysop name (no sysop line) makes nobody the sysop. Changes neither name.
bool CallerIsSysop();

// LoadGameData reads the caller's (Door().UserName, upper-cased in place) data into Game() and
// sets its flags; ReloadPlayer, the day's turn's re-check, reads the caller's record again
// (today's date taken anew) and sets the same flags: the caller may have played at another node
// since, or another node ended the game; it reads the options and the history anew too, so that
// the sysop's edit of options.cfg applies from the caller's next turn, but not the leader's
// score, which only the start-up's check uses. SavePlayer saves the working record under the
// caller's name, dated today, leaves the kept copy equal to it, and returns the record as the
// file holds it (the name upper-cased, today's date); the colour is 0 on 0 afterwards.
void LoadGameData();
void ReloadPlayer();
PlayerRecord SavePlayer();
// The working record as SavePlayer stores it: under the caller's name, dated today.
PlayerRecord PlayerRecordToSave();
void KeepPlayerCopy();
void RestorePlayerCopy();

// Ends the session (status 1) with kOptionsMissingMessage when the session's directory has no
// options file that opens.
void CheckOptionsFile();
// The directory's three pointers into Game().NextQuestion (LoadQuestionPointers).
void LoadQuestionPointers();
// ClaimQuestions with Game().NextQuestion; with `turn` (the caller's record as the turn will
// leave it), the turn is put in play in Game().TurnInPlay. A missing bank ends the session
// (status 1) with its message, before the turn screen is drawn.
void ClaimTurnQuestions(QuestionRecord (&questions)[kQuestionKinds],
                        const PlayerRecord* turn = nullptr);

// Ends the door when the directory cannot be written, with the text as an error message of the
// door (two beeps, the square and a blank, on the local screen and in the BBS's log) and exit
// code 5, the DOS error its first write would have ended with; returns otherwise.
void RequireWritableGameDirectory(const GameFiles& files);
