// "nques.jnl", the journal of the question claims: the three next-question pointers (M, T, F) as
// the last claim left them. A claim brings them to the disk here, in one write and one sync,
// before it rewrites the three pointer files without syncing them; a pointer file that a power
// loss then leaves empty (its rename reached the disk, its data did not) or missing is read from
// the journal instead (question_bank.h says when).
//
// The file holds two slots (turns in play may follow them, turns_in_play.h); each new entry goes into the slot that does not hold the latest one,
// so that a write torn by a power loss damages only the entry being written, and the entry
// before it (which the pointer files on the disk still follow) stays whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/store/game_files.h"

// A slot, little-endian: the entry's sequence number (one more than the entry before), the three
// pointers, and a check over the bytes before it (32-bit FNV-1a). A slot whose check does not
// match (torn, never written, zeros) holds no entry.
constexpr std::size_t kJournalSequenceAt = 0;  // u32
constexpr std::size_t kJournalNextAt = 4;      // i16 each: M, T, F
constexpr std::size_t kJournalCheckAt = 10;    // u32
constexpr std::size_t kJournalSlotSize = 14;
constexpr int kJournalSlots = 2;
constexpr int kJournalPointers = 3;

struct PointerJournal {
  bool Exists = false;    // the file is there
  bool HasEntry = false;  // one of its slots holds a whole entry; the fields below are the latest
  int Slot = 0;
  std::uint32_t Sequence = 0;
  std::int16_t Next[kJournalPointers] = {0, 0, 0};
};

void EncodeJournalSlot(std::uint32_t sequence, const std::int16_t (&next)[kJournalPointers],
                       std::uint8_t* out);
// False when the slot holds no whole entry.
bool DecodeJournalSlot(const std::uint8_t* in, std::uint32_t& sequence,
                       std::int16_t (&next)[kJournalPointers]);

// The directory's journal. REQUIRES: the shared lock is held. A journal that is there but cannot
// be read ends the program with its I/O error; a missing one is no failure (Exists false).
PointerJournal ReadPointerJournal(const GameFiles& files);
// Bytes that go into the journal's file with an entry and reach the disk in its sync (a turn in
// play, turns_in_play.h): record `Index` of records of `Size` bytes.
struct JournalRider {
  std::int32_t Index = 0;
  std::size_t Size = 0;
  std::uint8_t Bytes[64] = {};
};

// Writes `next` as the entry after `journal`'s latest, in the other slot, and `rider` (when given)
// beside it, and brings them to the disk; `journal` then describes the journal with that entry. A missing journal is created, and
// its directory synced too (once: the entry must not be lost from under the pointer files that
// rely on it). REQUIRES: the shared lock is held, and `journal` was read under this hold. A
// failure ends the program with its I/O error.
void WritePointerJournal(const GameFiles& files, PointerJournal& journal,
                         const std::int16_t (&next)[kJournalPointers], const JournalRider* rider = nullptr);
