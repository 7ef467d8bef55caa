#include "game/store/waiting_turns.h"

#include <cstring>
#include <span>

#include "platform/files/dos_error.h"
#include "platform/files/slot_file.h"
#include "platform/process/process_identity.h"
#include "platform/text/byte_codec.h"

namespace {

platform::SlotFile slots;
WaitingTurns taken;
std::uint8_t all_slots[kWaitingSlots * kWaitingSlotSize];

std::uint32_t OwnPid() { return static_cast<std::uint32_t>(platform::CurrentProcessId()); }

// The directory's file, opened anew while this process holds no slot in it (the file may have
// been replaced, or the directory be another); false when it cannot be used.
bool OpenSlots(const GameFiles& files) {
  if (slots.taken() >= 0) return slots.is_open();
  slots.Close();
  return slots.Open(files.Path(kWaitingTurnsFile), kWaitingSlotSize, kWaitingSlots) == platform::kDosOk;
}

void EncodeWaitingSlot(const std::uint8_t* name, const PlayerRecord& record, std::uint8_t* out) {
  std::memcpy(out, name, kWaitingNameSize);
  EncodePlayerRecord(record, out + kWaitingRecordAt);
  PutI32(out + kWaitingCheckAt, static_cast<std::int32_t>(Fnv1a(out, kWaitingCheckAt)));
  std::memset(out + kWaitingSavedAt, 0, kWaitingNameSize);
}

// Whether the slot's saved mark names the offer the slot holds.
bool MarkedSaved(const std::uint8_t* slot) {
  return std::memcmp(slot + kWaitingSavedAt, slot + kWaitingPidAt, kWaitingNameSize) == 0;
}

}  // namespace

OfferedTurn::OfferedTurn(const GameFiles& files, const PlayerRecord& record) {
  PutI32(name_ + kWaitingPidAt, static_cast<std::int32_t>(OwnPid()));
  // Without the kernel's random bytes the offer could not be told from a later one: none is made.
  if (!platform::RandomBytes(std::span<std::uint8_t>(name_ + kWaitingNonceAt, 8))) return;
  if (!OpenSlots(files)) return;
  int slot = -1;
  if (slots.Take(static_cast<int>(OwnPid() % kWaitingSlots), slot) != platform::kDosOk || slot < 0) return;
  std::uint8_t bytes[kWaitingSlotSize];
  EncodeWaitingSlot(name_, record, bytes);
  if (slots.Write(slot, 0, bytes, sizeof bytes) != platform::kDosOk) {
    slots.LetGo();
    return;
  }
  slot_ = slot;
}

OfferedTurn::~OfferedTurn() { Withdraw(); }

void OfferedTurn::Withdraw() {
  if (slot_ >= 0) slots.LetGo();
  slot_ = -1;
}

bool OfferedTurn::WithdrawUnlessTaken() {
  const int slot = slot_;
  if (slot < 0) return true;
  bool seized = false;
  if (slots.Seize(slot, seized) != platform::kDosOk || !seized) return false;
  // Seized: a save that took the offer has let go of it again, so it marked it saved first.
  const bool saved = Saved();
  if (!saved) Withdraw();
  slots.Unseize(slot);
  return !saved;
}

bool OfferedTurn::Saved() const {
  if (slot_ < 0 || slots.ReadAll(all_slots) != platform::kDosOk) return false;
  const std::uint8_t* slot = all_slots + static_cast<std::size_t>(slot_) * kWaitingSlotSize;
  // The mark repeats the slot's own name, which is this offer's.
  return MarkedSaved(slot) && std::memcmp(slot + kWaitingPidAt, name_, kWaitingNameSize) == 0;
}

const WaitingTurns& TakeWaitingTurns(const GameFiles& files) {
  taken.Count = 0;
  if (!OpenSlots(files) || slots.ReadAll(all_slots) != platform::kDosOk) return taken;
  for (int index = 0; index < kWaitingSlots; ++index) {
    if (index == slots.taken()) continue;  // this node's own offer, never taken by its own save
    const std::uint8_t* slot = all_slots + static_cast<std::size_t>(index) * kWaitingSlotSize;
    const auto pid = static_cast<std::uint32_t>(GetI32(slot + kWaitingPidAt));
    // A mark left by a late save of an earlier offer in the slot names that one, not this.
    if (pid == 0 || MarkedSaved(slot)) continue;
    // A torn or never-written slot fails its check; a slot its writer no longer holds is old.
    if (static_cast<std::uint32_t>(GetI32(slot + kWaitingCheckAt)) != Fnv1a(slot, kWaitingCheckAt)) continue;
    // Seized before its holder is asked: a node giving up cannot let go of it unseen.
    bool seized = false;
    if (slots.Seize(index, seized) != platform::kDosOk || !seized) continue;
    int holder = 0;
    if (slots.HolderOf(index, holder) != platform::kDosOk || static_cast<std::uint32_t>(holder) != pid) continue;
    taken.Records[taken.Count] = DecodePlayerRecord(slot + kWaitingRecordAt);
    taken.Slots[taken.Count] = index;
    std::memcpy(taken.Offers[taken.Count], slot + kWaitingPidAt, kWaitingNameSize);
    ++taken.Count;
  }
  return taken;
}

void MarkWaitingTurnsSaved() {
  for (int i = 0; i < taken.Count; ++i) {
    // A mark that fails to be written leaves that node to save its own turn again: the same
    // record, so nothing changes.
    slots.Write(taken.Slots[i], kWaitingSavedAt, taken.Offers[i], kWaitingNameSize);
  }
  slots.Unseize(-1);
  taken.Count = 0;
}
