// The files the game keeps in its directory, by name. None of them may be replaced by anything
// but the game's own code (a bulletin path naming one is refused).
#pragma once

#include <string_view>

#include "game/data/shared_files_lock.h"

// The players of the current game, and the new file a save writes before it takes its place.
constexpr const char* kPlayerFile = "user.dat";
constexpr const char* kNewPlayerFile = "newuser.dat";
// The history, and the new one a rewrite goes through.
constexpr const char* kHistoryFile = "history.dat";
constexpr const char* kNewHistoryFile = "history.tmp";
// The player file of a game whose end is being recorded. While it exists, an end was begun and
// not finished: the next check finishes it with the winner it holds.
constexpr const char* kEndedGameFile = "endgame.dat";
constexpr const char* kOptionsFile = "options.cfg";
// Indexed by QuestionKind (M, T, F): the banks, their next-question pointers, the new pointer
// files a rewrite goes through, and the callers' submitted questions.
constexpr const char* kBankFiles[] = {"mques.dat", "tques.dat", "fques.dat"};
constexpr const char* kPointerFiles[] = {"nquesm.dat", "nquest.dat", "nquesf.dat"};
constexpr const char* kNewPointerFiles[] = {"nquesm.tmp", "nquest.tmp", "nquesf.tmp"};
constexpr const char* kSubmittedQuestionFiles[] = {"mques.txt", "tques.txt", "fques.txt"};
// The submitted questions a review keeps, before they take the submitted file's place.
constexpr const char* kKeptQuestionsFile = "ques.tmp";

constexpr std::string_view kGameOwnFiles[] = {
    kPlayerFile, kNewPlayerFile, kHistoryFile, kOptionsFile,
    kBankFiles[0], kBankFiles[1], kBankFiles[2],
    kPointerFiles[0], kPointerFiles[1], kPointerFiles[2],
    kSubmittedQuestionFiles[0], kSubmittedQuestionFiles[1], kSubmittedQuestionFiles[2],
    kSharedFilesLockName, kNewHistoryFile, kEndedGameFile,
    kNewPointerFiles[0], kNewPointerFiles[1], kNewPointerFiles[2], kKeptQuestionsFile,
};
