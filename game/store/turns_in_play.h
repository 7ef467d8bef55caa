// The turns being played, in the claim journal's file ("nques.jnl", pointer_journal.h) after its
// two entries. A turn counts from the claim of its questions: the claim puts the caller's record
// as the turn will leave it (dated, DaysPlayed and, for a makeup turn, MakeupsToday counted, the
// score as it stands) into a free slot, which reaches the disk with the claim's journal entry,
// in its one sync. Each point the turn then earns is written into the slot's score, without a
// sync, and the turn's save clears the slot once the save is on the disk. So a turn cut off at
// any moment (a hang-up, the time limit, the sysop's F9, a kill) leaves its slot behind with the
// points judged until then (after a power loss, at least those of the claim):
//   - a load of that caller takes the slot's record where the player file holds an older one, so
//     the caller has played today and a makeup turn is used;
//   - the next save of any node, once the slot's process has ended, stores the record with its
//     own turns, in the same rewrite, and clears the slot.
// A slot is never stored twice: a save stores only records that the player file does not hold
// yet (its record of the name has fewer DaysPlayed), so a slot that a power loss brings back
// after its save is cleared unstored.
//
// A slot, little-endian: the process playing the turn (u32), the record as the player file will
// hold it (40 bytes), and a check (32-bit FNV-1a) over the bytes before it with the score taken
// as 0, since the score is written alone while the turn goes on (four aligned bytes, which a
// reader sees old or new). A slot whose check fails (zeros, cleared, torn) is free. Every access
// is under the shared lock, but for the score that the slot's own process writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/store/game_files.h"
#include "game/store/player_file.h"
#include "game/store/pointer_journal.h"

constexpr std::size_t kTurnPidAt = 0;
constexpr std::size_t kTurnRecordAt = 4;
constexpr std::size_t kTurnScoreAt = kTurnRecordAt + 32;
constexpr std::size_t kTurnCheckAt = 44;
constexpr std::size_t kTurnSlotSize = 48;
constexpr int kTurnSlots = 1024;
// The slots begin at the file's second block of kTurnSlotSize bytes; the first holds the
// journal's entries.
constexpr std::int32_t kFirstTurnBlock = 1;
static_assert(kJournalSlots * kJournalSlotSize <= kFirstTurnBlock * kTurnSlotSize, "the entries fit the first block");
static_assert(kTurnScoreAt % 4 == 0, "the score is written alone, as four aligned bytes");

// A turn to put in play with its questions' claim: the caller's record as the turn will leave
// it, and the slot (-1 until it has one; a session's next turn takes its last one again).
struct TurnClaim {
  PlayerRecord Record;
  int Slot = -1;
};
// For the claim, under the shared lock: takes a free slot for the turn (or its own again), and
// fills `rider` with the slot's bytes, which the claim's journal entry brings to the disk. False
// when every slot is taken: the turn then counts only once it is saved (Slot is -1).
bool BeginTurnInPlay(const GameFiles& files, TurnClaim& turn, JournalRider& rider);
// The score of the turn in `slot` (this process's), as judged so far; nothing for a slot of -1.
// A write that fails leaves the score of the last one, and the save stores the whole turn anyway.
void NoteTurnScore(const GameFiles& files, int slot, std::int32_t score);
// The record of the latest turn in play of `name` (as records hold names), in `record`; false
// when there is none. REQUIRES: the shared lock is held.
bool FindTurnInPlay(const GameFiles& files, const FixedString<25>& name, PlayerRecord& record);

// The turns whose processes have ended, as a save takes them.
struct EndedTurns {
  PlayerRecord Records[kTurnSlots];
  int Count = 0;
};
// REQUIRES: the shared lock is held, and stays held until EndTurnsInPlay.
const EndedTurns& TakeEndedTurns(const GameFiles& files);
// Once the save is on the disk: clears the turn in `own_slot` (this process's; none for -1) and
// the ones TakeEndedTurns gave in the same hold of the lock. REQUIRES: the shared lock is held.
void EndTurnsInPlay(const GameFiles& files, int own_slot);
// Clears the turns whose processes have ended, unstored: the game they were played in is over.
// REQUIRES: the shared lock is held.
void DropEndedTurns(const GameFiles& files);
