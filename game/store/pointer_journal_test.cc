#include "game/store/pointer_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/store/shared_files_lock.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/game_directory.h"

namespace {

using testing_support::FakeFileSystem;

TEST(PointerJournalTest, ASlotIsFieldByFieldLittleEndianWithItsCheck) {
  std::uint8_t slot[kJournalSlotSize];
  EncodeJournalSlot(0x01020304u, {-2, 0x0506, 7}, slot);
  // FNV-1a over the ten bytes before the check.
  std::uint32_t hash = 2166136261u;
  const std::uint8_t fields[] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0x06, 0x05, 0x07, 0x00};
  for (std::uint8_t byte : fields) hash = (hash ^ byte) * 16777619u;
  std::vector<std::uint8_t> expected(fields, fields + 10);
  for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(hash >> (8 * i)));
  EXPECT_EQ(std::vector<std::uint8_t>(slot, slot + kJournalSlotSize), expected);

  std::uint32_t sequence = 0;
  std::int16_t next[kJournalPointers];
  ASSERT_TRUE(DecodeJournalSlot(slot, sequence, next));
  EXPECT_EQ(sequence, 0x01020304u);
  EXPECT_EQ(next[0], -2);
  EXPECT_EQ(next[1], 0x0506);
  EXPECT_EQ(next[2], 7);
  // Any byte changed is no entry.
  for (std::size_t at = 0; at < kJournalSlotSize; ++at) {
    std::uint8_t changed[kJournalSlotSize];
    std::copy(slot, slot + kJournalSlotSize, changed);
    changed[at] ^= 0x10;
    EXPECT_FALSE(DecodeJournalSlot(changed, sequence, next)) << at;
  }
  const std::uint8_t zeros[kJournalSlotSize] = {};
  EXPECT_FALSE(DecodeJournalSlot(zeros, sequence, next));
}

// Each entry goes into the slot the latest is not in, so the one before stays whole; the
// journal's directory is synced only when the journal is made.
TEST(PointerJournalTest, EntriesTakeTurnsInTheTwoSlots) {
  testing_support::GameDirectory dir;
  FakeFileSystem files;
  const GameFiles here;
  SharedFilesLock lock(here);
  PointerJournal journal = ReadPointerJournal(here);
  EXPECT_FALSE(journal.Exists);
  const std::int16_t entries[][kJournalPointers] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  std::vector<std::string> slots;
  for (const auto& next : entries) {
    WritePointerJournal(here, journal, next);
    slots.push_back(files.Get("nques.jnl"));
    const PointerJournal read = ReadPointerJournal(here);
    EXPECT_TRUE(read.HasEntry);
    EXPECT_EQ(read.Sequence, journal.Sequence);
    EXPECT_EQ(read.Slot, journal.Slot);
    EXPECT_EQ(read.Next[0], next[0]);
  }
  EXPECT_EQ(slots[0].size(), kJournalSlotSize);
  EXPECT_EQ(slots[1].substr(0, kJournalSlotSize),
            slots[0]);  // the first entry kept beside the second
  EXPECT_EQ(slots[2].substr(kJournalSlotSize), slots[1].substr(kJournalSlotSize));
  EXPECT_EQ(journal.Sequence, 3u);
  EXPECT_EQ(journal.Slot, 0);
  // The first entry makes the journal through a new file; the later ones are written in place.
  EXPECT_EQ(files.Logged("sync nquesj.tmp").size(), 1u);
  EXPECT_EQ(files.Logged("rename").size(), 1u);
  EXPECT_EQ(files.Logged("sync nques.jnl").size(), 2u);
  EXPECT_EQ(files.Logged("syncdir").size(), 1u);
}

}  // namespace
