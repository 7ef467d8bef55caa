// Several BBS nodes may run the game in one directory at once. Every rewrite of a shared file
// (the player file, the history, the pointer files and their journal) and every read of them
// happens while this process holds one advisory lock of the game directory, so no node sees
// another's half-written file or loses its save. (The one exception: the score of a turn in play,
// which its own process writes alone, turns_in_play.h.) Nesting is allowed: only the outermost
// holder takes and releases the lock.
//
// With a waiter installed (the door session's, game/session/caller_lock_wait.h) another node's
// hold is waited for asleep in the kernel, which hands the lock to one waiter when it is let go;
// once every kSharedFilesServeMs the sleep is cut short for the waiter to serve the caller (the
// status line, the time limit, a hang-up, the sysop's keys; end signals cut it at once), and then
// goes on with the lock file it has open. A hold that outlasts kSharedFilesWaitLimitMs ends the
// session through the waiter with kFilesBusyMessage, nothing written, unless the LockWaitLimit
// the lock is asked with says otherwise (the turn's save). Without a waiter (the start, the
// sysop's tools) the wait blocks.
#pragma once

#include <cstdint>

#include "game/store/game_files.h"

// How long a door session waits for another node's hold, and how often it serves the caller
// meanwhile: the one wake-up of a waiting node that the holder's release does not cause. Each
// costs the kernel a walk of the queue of waiters, so a shorter step makes a thousand waiting
// nodes slow the holder down.
inline constexpr std::uint64_t kSharedFilesWaitLimitMs = 30'000;
inline constexpr int kSharedFilesServeMs = 1000;
inline constexpr const char* kFilesBusyMessage =
    "The game's files are busy (QUIZLORD.LCK held by another node); try again later!";
// The end of a turn's save that gave up waiting while the turn is in play (turns_in_play.h): the
// next save of any node stores it.
inline constexpr const char* kTurnKeptFilesBusyMessage =
    "The game's files are busy (QUIZLORD.LCK held by another node); turn is kept!";

// How a door session spends a wait for another node's hold. The lock file is closed before
// EndFilesBusy is called.
class SharedFilesWaiter {
 public:
  // Called after each kSharedFilesServeMs of the wait.
  virtual void Serve() = 0;
  // Ends the session with `message` to the caller: the wait gave up.
  [[noreturn]] virtual void EndFilesBusy(const char* message) = 0;

 protected:
  ~SharedFilesWaiter() = default;
};

// What a door session's wait asks once it has waited kSharedFilesWaitLimitMs, at every step
// from then on: the message to end the session with, or nullptr to wait on (what the waiter
// waits for is in the holder's hands).
class LockWaitLimit {
 public:
  virtual const char* GiveUp() = 0;

 protected:
  ~LockWaitLimit() = default;
};

class SharedFilesLock {
 public:
  // Waits for the lock of the directory (see above); an I/O failure ends the program. REQUIRES:
  // while a hold is open, a nested one names the same directory (another one ends the program with
  // I/O error 4, too many open files: one directory's lock is held at a time).
  explicit SharedFilesLock(const GameFiles& files);
  // As above; past the limit a waiting session ends as `limit` says.
  SharedFilesLock(const GameFiles& files, LockWaitLimit& limit);
  ~SharedFilesLock();  // releases it when this is the outermost holder
  SharedFilesLock(const SharedFilesLock&) = delete;
  SharedFilesLock& operator=(const SharedFilesLock&) = delete;

  // The number of the current outermost hold (1 for the first of the run), 0 while the lock is
  // not held. Two equal readings other than 0 mean that no other node wrote in between.
  static std::uint32_t Hold();

  // With `waiter` the lock is waited for from now on in steps that serve it, and no longer than
  // kSharedFilesWaitLimitMs; with nullptr the wait blocks (the start, the sysop's tools).
  static void InstallWaiter(SharedFilesWaiter* waiter);

 private:
  SharedFilesLock(const GameFiles& files, LockWaitLimit* limit);
};
