#include "game/store/question_bank.h"

#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/pointer_journal.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "platform/files/dos_file.h"
#include "platform/text/decimal_text.h"

static_assert(kJournalPointers == kQuestionKinds, "the journal holds one pointer a kind");

namespace {

struct BankFiles {
  const char* bank;
  const char* pointer;
  const char* pointer_temporary;  // the new pointer file, before it takes the old one's place
  const char* missing_message;
};

// Indexed by QuestionKind: M, T, F.
constexpr BankFiles kBanks[kQuestionKinds] = {
    {kBankFiles[0], kPointerFiles[0], kNewPointerFiles[0], "Error reading MQUES.DAT file!"},
    {kBankFiles[1], kPointerFiles[1], kNewPointerFiles[1], "Error reading TQUES.DAT file!"},
    {kBankFiles[2], kPointerFiles[2], kNewPointerFiles[2], "Error reading FQUES.DAT file!"},
};

void CreatePointerFile(const String& name, std::int16_t next) {
  platform::TextFile file;
  Check(file.Create(name));
  Check(file.WriteLine(DecimalText(next)));
  Check(file.Close());
}

// What a kind's pointer file holds. A file that is there but cannot be read, or holds text that
// is no number, ends the program: it is never replaced.
struct StoredPointer {
  bool missing = false;
  bool has_number = false;  // false: missing, or no number in it at all
  std::int16_t next = 0;
};

StoredPointer ReadPointerFile(const GameFiles& files, int kind) {
  StoredPointer stored;
  platform::TextFile file;
  int error = file.OpenRead(files.Path(kBanks[kind].pointer));
  if (error == platform::kDosFileNotFound) {
    stored.missing = true;
    return stored;
  }
  Check(error);
  if (file.NoNumberLeft()) return stored;
  std::int32_t next = 0;
  Check(file.ReadNumber(next));
  stored.has_number = true;
  stored.next = static_cast<std::int16_t>(next);
  return stored;
}

// The three pointers under the shared lock, each from its file or, where the file is missing or
// holds no number, from the journal (else 0).
struct Pointers {
  PointerJournal journal;
  StoredPointer stored[kQuestionKinds];
  std::int16_t next[kQuestionKinds] = {0, 0, 0};
};

Pointers ReadPointers(const GameFiles& files) {
  Pointers pointers;
  pointers.journal = ReadPointerJournal(files);
  for (int kind = 0; kind < kQuestionKinds; ++kind) {
    const StoredPointer& stored = pointers.stored[kind] = ReadPointerFile(files, kind);
    pointers.next[kind] = stored.has_number           ? stored.next
                          : pointers.journal.HasEntry ? pointers.journal.Next[kind]
                                                      : std::int16_t{0};
  }
  return pointers;
}

int ReadRecord(platform::RecordFile& bank, std::int32_t index, std::uint8_t* record) {
  int error = bank.Seek(index);
  return error != platform::kDosOk ? error : bank.Read(record);
}

}  // namespace

void LoadQuestionPointers(const GameFiles& files, std::int16_t (&next)[kQuestionKinds]) {
  SharedFilesLock lock(files);
  const Pointers pointers = ReadPointers(files);
  for (int kind = 0; kind < kQuestionKinds; ++kind) {
    next[kind] = pointers.next[kind];
    if (pointers.stored[kind].missing)
      CreatePointerFile(files.Path(kBanks[kind].pointer), next[kind]);
  }
}

void WriteQuestionPointerFile(const GameFiles& files, QuestionKind kind, std::string_view text) {
  const BankFiles& names = kBanks[static_cast<int>(kind)];
  const String temporary = files.Path(names.pointer_temporary);
  SharedFilesLock lock(files);
  platform::TextFile file;
  Check(file.Create(temporary));
  Check(file.Write(text));
  Check(file.Close());
  Check(platform::ReplaceDosFile(temporary, files.Path(names.pointer)));
}

void WriteQuestionPointer(const GameFiles& files, QuestionKind kind, std::int16_t next) {
  String line(DecimalText(next).view());
  line.Append("\r\n");
  WriteQuestionPointerFile(files, kind, line.view());
}

// One sync a claim, and every pointer file readable after a kill or a power loss at any step:
// 1. Reading the pointers and the records changes nothing.
// 2. The journal's new entry goes into the slot that does not hold the latest one, and is synced
//    (a journal made now has its directory synced too, once, before any pointer file relies on
//    it). Cut off before the sync is done, that slot may be torn, old or new: the entry before
//    stays whole in the other slot, and the pointer files are not touched yet, so each is read
//    as before (one that an earlier claim's power loss emptied from the latest whole entry: the
//    one before, or this one, which only skips a question). Once the sync is done, the new
//    numbers survive whatever comes next.
// 3. Each pointer file is written under its temporary name and put in place without a sync.
//    After a kill every file is the old one or the new one (a reader under the lock sees only
//    whole files). After a power loss a file may be the old one (its rename lost), the new one,
//    or the new one emptied (the rename kept, its data lost): empty, it is read from the journal,
//    which holds the new number. An old file that came back whole is taken as it is, since a
//    number in a file must win over the journal (the sysop's reset is such a file): that claim's
//    question of the kind may then be asked once more.
// The save that ends the turn syncs the directory, and with it these renames.
const char* ClaimQuestions(const GameFiles& files, QuestionRecord (&questions)[kQuestionKinds],
                           std::int16_t (&next)[kQuestionKinds], TurnClaim* turn) {
  platform::RecordFile banks[kQuestionKinds];
  for (int k = 0; k < kQuestionKinds; ++k) {
    if (banks[k].Open(files.Path(kBanks[k].bank), kQuestionRecordSize, platform::RecordFile::Mode::kRead) !=
        platform::kDosOk) {
      return kBanks[k].missing_message;
    }
  }
  // The questions are claimed under the lock: the pointers as the files hold them now (other
  // nodes' turns move them), and the indexes after them written back before any question is
  // shown, so that no other turn, and no later turn of a caller who hangs up, gets them.
  SharedFilesLock lock(files);
  Pointers pointers = ReadPointers(files);
  std::uint8_t bytes[kQuestionRecordSize];
  for (int k = 0; k < kQuestionKinds; ++k) {
    std::int16_t at = pointers.next[k];
    // Past the end, negative, or a partial last record: the bank starts again at record 0.
    if (at < 0 || ReadRecord(banks[k], at, bytes) != platform::kDosOk) {
      at = 0;
      Check(ReadRecord(banks[k], 0, bytes));
    }
    questions[k] = DecodeQuestionRecord(bytes);
    next[k] = static_cast<std::int16_t>(at + 1);
  }
  JournalRider in_play;
  const bool counted = turn != nullptr && BeginTurnInPlay(files, *turn, in_play);
  WritePointerJournal(files, pointers.journal, next, counted ? &in_play : nullptr);
  for (int k = 0; k < kQuestionKinds; ++k) {
    const String temporary = files.Path(kBanks[k].pointer_temporary);
    platform::TextFile file;
    Check(file.Create(temporary));
    Check(file.Write(DecimalText(next[k])));
    Check(file.Close());
    Check(platform::RenameOverDosFile(temporary, files.Path(kBanks[k].pointer)));
  }
  return nullptr;
}
