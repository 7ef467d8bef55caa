#include "game/store/pointer_journal.h"

#include "game/store/check.h"
#include "platform/files/dos_file.h"
#include "platform/text/byte_codec.h"

namespace {

// Sequence numbers wrap: the later of two is the one the other reaches by counting up less than
// half the way round.
bool Later(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// The rider's bytes, written through a second handle before the entry (a kill between leaves the
// rider without the entry, never the other way round): the entry's sync brings the file's data,
// theirs too, to the disk.
// A failure is returned with its note kept (as LastFileFailure), for the caller to clean up and
// report.
int WriteRider(const String& name, const JournalRider* rider) {
  if (rider == nullptr) return platform::kDosOk;
  static platform::FileFailure failure;  // static: a few hundred bytes, kept off the stack
  platform::RecordFile file;
  int error = file.Open(name, rider->Size, platform::RecordFile::Mode::kReadWrite);
  if (error == platform::kDosOk) error = file.Seek(rider->Index);
  if (error == platform::kDosOk) error = file.Write(rider->Bytes);
  if (error == platform::kDosOk) return file.Close();
  failure = platform::LastFileFailure();
  file.Close();
  platform::RestoreFileFailure(failure);
  return error;
}

}  // namespace

void EncodeJournalSlot(std::uint32_t sequence, const std::int16_t (&next)[kJournalPointers],
                       std::uint8_t* out) {
  PutI32(out + kJournalSequenceAt, static_cast<std::int32_t>(sequence));
  for (int kind = 0; kind < kJournalPointers; ++kind) {
    PutU16(out + kJournalNextAt + 2 * kind, static_cast<std::uint16_t>(next[kind]));
  }
  PutI32(out + kJournalCheckAt, static_cast<std::int32_t>(Fnv1a(out, kJournalCheckAt)));
}

bool DecodeJournalSlot(const std::uint8_t* in, std::uint32_t& sequence,
                       std::int16_t (&next)[kJournalPointers]) {
  if (static_cast<std::uint32_t>(GetI32(in + kJournalCheckAt)) != Fnv1a(in, kJournalCheckAt))
    return false;
  sequence = static_cast<std::uint32_t>(GetI32(in + kJournalSequenceAt));
  for (int kind = 0; kind < kJournalPointers; ++kind) {
    next[kind] = static_cast<std::int16_t>(GetU16(in + kJournalNextAt + 2 * kind));
  }
  return true;
}

PointerJournal ReadPointerJournal(const GameFiles& files) {
  PointerJournal journal;
  platform::RecordFile file;
  const int error = file.Open(files.Path(kPointerJournalFile), kJournalSlotSize,
                              platform::RecordFile::Mode::kRead);
  if (error == platform::kDosFileNotFound) return journal;
  Check(error);
  journal.Exists = true;
  std::uint8_t slots[kJournalSlots * kJournalSlotSize];
  std::int32_t got = 0;
  Check(file.ReadRecords(slots, kJournalSlots, got));
  Check(file.Close());
  for (int slot = 0; slot < got; ++slot) {
    std::uint32_t sequence = 0;
    std::int16_t next[kJournalPointers];
    if (!DecodeJournalSlot(slots + slot * kJournalSlotSize, sequence, next)) continue;
    if (journal.HasEntry && !Later(sequence, journal.Sequence)) continue;
    journal.HasEntry = true;
    journal.Slot = slot;
    journal.Sequence = sequence;
    for (int kind = 0; kind < kJournalPointers; ++kind) journal.Next[kind] = next[kind];
  }
  return journal;
}

void WritePointerJournal(const GameFiles& files, PointerJournal& journal,
                         const std::int16_t (&next)[kJournalPointers], const JournalRider* rider) {
  const std::uint32_t sequence = journal.HasEntry ? journal.Sequence + 1 : 1;
  const int slot = journal.HasEntry ? 1 - journal.Slot : 0;
  std::uint8_t bytes[kJournalSlotSize];
  EncodeJournalSlot(sequence, next, bytes);
  const String name = files.Path(kPointerJournalFile);
  platform::RecordFile file;
  if (journal.Exists) {
    // Written in place: no rename, so that the one sync of its data is all it takes. A torn
    // write damages only this slot; the other holds the entry before.
    Check(WriteRider(name, rider));
    Check(file.Open(name, kJournalSlotSize, platform::RecordFile::Mode::kReadWrite));
    Check(file.Seek(slot));
    Check(file.Write(bytes));
    Check(file.Sync());
    Check(file.Close());
  } else {
    // The first journal of the directory goes through a new file, so that a kill or power loss
    // leaves it missing or whole, never an empty file in its place.
    const String new_name = files.Path(kNewPointerJournalFile);
    Check(file.Create(new_name, kJournalSlotSize));
    // The rider's handle did not make the file, so a failure of its write does not take the new
    // file back: that is done here, so that no half-written first journal stays behind.
    const int rider_error = WriteRider(new_name, rider);
    if (rider_error != platform::kDosOk) {
      static platform::FileFailure failure;
      failure = platform::LastFileFailure();
      file.Close();
      platform::DeleteDosFile(new_name);
      platform::RestoreFileFailure(failure);
      Check(rider_error);
    }
    Check(file.Seek(slot));
    Check(file.Write(bytes));
    Check(file.Sync());
    Check(file.Close());
    Check(platform::RenameOverDosFile(new_name, name));
    Check(platform::SyncDosDirectory(name));
  }
  journal.Exists = true;
  journal.HasEntry = true;
  journal.Slot = slot;
  journal.Sequence = sequence;
  for (int kind = 0; kind < kJournalPointers; ++kind) journal.Next[kind] = next[kind];
}
