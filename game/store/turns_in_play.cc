/*
 * Keeps the turns being played in a table of slots inside the pointer journal, so that a turn can
 * be found, and saved by another process, after its own process is gone. BeginTurnInPlay prepares
 * a slot, NoteTurnScore updates its score in place, and TakeEndedTurns followed by EndTurnsInPlay
 * collects the cut-off turns and then frees their slots. That pair has to run within one hold of
 * the shared files lock. The functions that search the table share one buffer, refilled from the
 * file at each call.
 */
#include "game/store/turns_in_play.h"

#include <cstring>

#include "game/store/check.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/process/process_identity.h"
#include "platform/text/byte_codec.h"

namespace {

// Handed out by reference, so the caller's view of it changes at the next TakeEndedTurns and is
// emptied by EndTurnsInPlay.
EndedTurns ended;
int ended_slots[kTurnSlots];  // where TakeEndedTurns found them, stored or not
int ended_slot_count = 0;
std::uint32_t ended_hold = 0;  // the lock's hold they were taken in
std::uint8_t all_slots[kTurnSlots * kTurnSlotSize];

std::uint32_t OwnPid() { return static_cast<std::uint32_t>(platform::CurrentProcessId()); }

// The score counts as zero in the check, which lets NoteTurnScore overwrite those four bytes
// without touching the check. A change to any other byte before the check makes the slot read as
// free.
std::uint32_t CheckOf(const std::uint8_t* slot) {
  std::uint8_t bytes[kTurnCheckAt];
  std::memcpy(bytes, slot, kTurnCheckAt);
  PutI32(bytes + kTurnScoreAt, 0);
  return Fnv1a(bytes, kTurnCheckAt);
}

// A zeroed slot does not hold: FNV-1a over zero bytes never comes to the 0 stored as its check.
bool Holds(const std::uint8_t* slot) {
  return static_cast<std::uint32_t>(GetI32(slot + kTurnCheckAt)) == CheckOf(slot);
}

const std::uint8_t* SlotAt(int index) { return all_slots + static_cast<std::size_t>(index) * kTurnSlotSize; }

// Every slot into all_slots: those past the end of the file, or of a missing file, read as free.
void ReadSlots(const GameFiles& files) {
  // Cleared first, because a missing file returns early and a short one fills only the front of
  // the buffer.
  std::memset(all_slots, 0, sizeof all_slots);
  platform::RecordFile file;
  const int error = file.Open(files.Path(kPointerJournalFile), kTurnSlotSize, platform::RecordFile::Mode::kRead);
  if (error == platform::kDosFileNotFound) return;
  Check(error);
  std::int32_t got = 0;
  Check(file.Seek(kFirstTurnBlock));
  Check(file.ReadRecords(all_slots, kTurnSlots, got));
  Check(file.Close());
}

void ClearSlot(const String& journal, int index) {
  static constexpr std::uint8_t kFree[kTurnSlotSize] = {};
  platform::RecordFile file;
  Check(file.Open(journal, kTurnSlotSize, platform::RecordFile::Mode::kReadWrite));
  Check(file.Seek(kFirstTurnBlock + index));
  Check(file.Write(kFree));
  Check(file.Close());
}

// A turn whose process is gone: cut off, and never to be saved by it.
bool Ended(const std::uint8_t* slot) {
  const auto pid = static_cast<std::uint32_t>(GetI32(slot + kTurnPidAt));
  return pid != OwnPid() && !platform::ProcessRunning(static_cast<int>(pid));
}

}  // namespace

bool BeginTurnInPlay(const GameFiles& files, TurnClaim& turn, JournalRider& rider) {
  // A claim that already has a slot keeps it; a negative one gets the first free slot.
  ReadSlots(files);
  int slot = turn.Slot;
  for (int index = 0; slot < 0 && index < kTurnSlots; ++index) {
    if (!Holds(SlotAt(index))) slot = index;
  }
  turn.Slot = slot;
  // With every slot taken, the rider is left as it was.
  if (slot < 0) return false;
  rider.Index = kFirstTurnBlock + slot;
  rider.Size = kTurnSlotSize;
  PutI32(rider.Bytes + kTurnPidAt, static_cast<std::int32_t>(OwnPid()));
  EncodePlayerRecord(turn.Record, rider.Bytes + kTurnRecordAt);
  // Comes last because the check covers the process id and the record put in above. Nothing is
  // written to the file here; the bytes wait in the rider.
  PutI32(rider.Bytes + kTurnCheckAt, static_cast<std::int32_t>(CheckOf(rider.Bytes)));
  return true;
}

void NoteTurnScore(const GameFiles& files, int slot, std::int32_t score) {
  if (slot < 0) return;
  // The score alone, in records of its four bytes.
  constexpr std::size_t kScoreSize = 4;
  std::uint8_t bytes[kScoreSize];
  PutI32(bytes, score);
  platform::RecordFile file;
  // Unlike the other file work here, a failure is passed over: the slot then keeps its earlier
  // score and play goes on.
  if (file.Open(files.Path(kPointerJournalFile), kScoreSize, platform::RecordFile::Mode::kReadWrite) !=
      platform::kDosOk)
    return;
  // The file is opened in records of four bytes, so the byte offset is divided by four to seek;
  // this is exact only while the score's offset is a multiple of four.
  const std::size_t at = (kFirstTurnBlock + static_cast<std::size_t>(slot)) * kTurnSlotSize + kTurnScoreAt;
  if (file.Seek(static_cast<std::int32_t>(at / kScoreSize)) == platform::kDosOk) file.Write(bytes);
  file.Close();
}

bool FindTurnInPlay(const GameFiles& files, const FixedString<25>& name, PlayerRecord& record) {
  ReadSlots(files);
  bool found = false;
  for (int index = 0; index < kTurnSlots; ++index) {
    const std::uint8_t* slot = SlotAt(index);
    if (!Holds(slot)) continue;
    const PlayerRecord turn = DecodePlayerRecord(slot + kTurnRecordAt);
    // Of several turns under one name the one with the most days played wins, and a tie keeps the
    // lower slot: with 5, 7 and 7 days, the second is returned.
    if (turn.Name != name.view() || (found && turn.DaysPlayed <= record.DaysPlayed)) continue;
    record = turn;
    found = true;
  }
  return found;
}

const EndedTurns& TakeEndedTurns(const GameFiles& files) {
  ended.Count = 0;
  ended_slot_count = 0;
  // Reads 0 when the lock is not held, and EndTurnsInPlay then clears none of these slots.
  ended_hold = SharedFilesLock::Hold();
  ReadSlots(files);
  for (int index = 0; index < kTurnSlots; ++index) {
    const std::uint8_t* slot = SlotAt(index);
    if (!Holds(slot) || !Ended(slot)) continue;
    // Noted before the player file is asked, so a turn already stored there is not handed out
    // again but still has its slot freed.
    ended_slots[ended_slot_count++] = index;
    const PlayerRecord turn = DecodePlayerRecord(slot + kTurnRecordAt);
    if (!PlayerFileHoldsTurn(files, turn)) ended.Records[ended.Count++] = turn;
  }
  return ended;
}

void EndTurnsInPlay(const GameFiles& files, int own_slot) {
  const String journal = files.Path(kPointerJournalFile);
  // Only those taken in this hold: others may have been stored by nobody (that save failed).
  if (ended_hold != 0 && ended_hold == SharedFilesLock::Hold()) {
    for (int i = 0; i < ended_slot_count; ++i) ClearSlot(journal, ended_slots[i]);
  }
  // Forgetting the list keeps a second call in the same hold from clearing a slot that has been
  // claimed since.
  ended_slot_count = 0;
  ended.Count = 0;
  if (own_slot >= 0) ClearSlot(journal, own_slot);
}

// Frees the slots of cut-off turns without handing the turns to anyone, so a score not yet in the
// player file is given up. Turns of running processes stay.
void DropEndedTurns(const GameFiles& files) {
  ReadSlots(files);
  const String journal = files.Path(kPointerJournalFile);
  for (int index = 0; index < kTurnSlots; ++index) {
    if (Holds(SlotAt(index)) && Ended(SlotAt(index))) ClearSlot(journal, index);
  }
}
