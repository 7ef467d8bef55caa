// The files the game keeps in its directory, by name, and the directory they are reached in.
// None of them may be replaced by anything but the game's own code (a bulletin path naming one
// is refused).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text/fixed_string.h"

// One game directory: every file of the game is reached by the DOS name Path() gives, so that
// one program may hold several directories at once (the door holds one, the current
// directory). A plain value, copied freely; it opens nothing.
class GameFiles {
 public:
  // The longest directory: room is left for a separator and the longest of the names below.
  static constexpr std::size_t kMaxDirectory = 242;

  GameFiles() = default;  // the current directory
  // A DOS-style or Linux path, as ResolveDosName reads it ("" is the current directory). A
  // longer one than kMaxDirectory names no directory: every file in it is path not found.
  explicit GameFiles(std::string_view directory);

  // The DOS name of `name` (a name of this file, without a directory part) in this directory.
  String Path(std::string_view name) const;
  const String& directory() const { return directory_; }

 private:
  String directory_;
  bool too_long_ = false;
};

constexpr const char* kSharedFilesLockName = "quizlord.lck";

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
// The journal of the question claims: the three pointers as the last claim left them, synced
// before the pointer files are rewritten without a sync (pointer_journal.h).
constexpr const char* kPointerJournalFile = "nques.jnl";
// A new journal is written here first and renamed into place, so that it is missing or whole.
constexpr const char* kNewPointerJournalFile = "nquesj.tmp";
// The submitted file as a review's decision leaves it, before it takes the submitted file's
// place (each decision that takes an entry out rewrites the file through it, under the lock).
constexpr const char* kKeptQuestionsFile = "ques.tmp";
// While an entry accepted in a review goes into its bank: the kind, where in the bank and in the
// submitted file, and the entry, so that a review cut off in between is finished by the next
// one; written through the new file first.
constexpr const char* kAddJournalFile = "ques.add";
constexpr const char* kNewAddJournalFile = "quesadd.tmp";
// The turns of nodes waiting for the lock to save them, which the next save takes along
// (waiting_turns.h).
constexpr const char* kWaitingTurnsFile = "waitturn.dat";
// Indexed by QuestionKind: held by the process reviewing the kind's submitted questions, so
// that a second review of the kind (the sysop at another node) is refused while one runs.
constexpr const char* kReviewLockFiles[] = {"mques.lck", "tques.lck", "fques.lck"};

constexpr std::string_view kGameOwnFiles[] = {
    kPlayerFile, kNewPlayerFile, kHistoryFile, kOptionsFile,
    kBankFiles[0], kBankFiles[1], kBankFiles[2],
    kPointerFiles[0], kPointerFiles[1], kPointerFiles[2],
    kSubmittedQuestionFiles[0], kSubmittedQuestionFiles[1], kSubmittedQuestionFiles[2],
    kSharedFilesLockName, kNewHistoryFile, kEndedGameFile,
    kNewPointerFiles[0], kNewPointerFiles[1], kNewPointerFiles[2], kKeptQuestionsFile,
    kAddJournalFile, kNewAddJournalFile, kReviewLockFiles[0], kReviewLockFiles[1], kReviewLockFiles[2],
    kPointerJournalFile, kNewPointerJournalFile, kWaitingTurnsFile,
};

constexpr bool AllNamesFitBeside(std::size_t directory) {
  for (std::string_view name : kGameOwnFiles) {
    if (directory + 1 + name.size() > String::kCapacity) return false;
  }
  return true;
}
static_assert(AllNamesFitBeside(GameFiles::kMaxDirectory), "every name fits beside the longest directory");
