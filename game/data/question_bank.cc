#include "game/data/question_bank.h"

#include "door/console/door_output.h"
#include "game/data/decimal_text.h"
#include "game/data/game_state.h"
#include "game/data/shared_files_lock.h"
#include "platform/dos_file.h"
#include "platform/exit.h"

namespace {

struct BankFiles {
  const char* bank;
  const char* pointer;
  const char* missing_message;
};

// Indexed by QuestionKind: M, T, F.
constexpr BankFiles kBanks[kQuestionKinds] = {
    {"mques.dat", "nquesm.dat", "Error reading MQUES.DAT file!"},
    {"tques.dat", "nquest.dat", "Error reading TQUES.DAT file!"},
    {"fques.dat", "nquesf.dat", "Error reading FQUES.DAT file!"},
};

void Check(int error) {
  if (error != platform::kDosOk) platform::RuntimeError(error);
}

void CreatePointerFile(const char* name) {
  platform::TextFile file;
  Check(file.Create(name));
  Check(file.WriteLine("0"));
  Check(file.Close());
}

int ReadRecord(platform::RecordFile& bank, std::int32_t index, std::uint8_t* record) {
  int error = bank.Seek(index);
  return error != platform::kDosOk ? error : bank.Read(record);
}

}  // namespace

void LoadQuestionPointers() {
  SharedFilesLock lock;
  for (int kind = 0; kind < kQuestionKinds; ++kind) {
    platform::TextFile file;
    if (file.OpenRead(kBanks[kind].pointer) != platform::kDosOk) {
      CreatePointerFile(kBanks[kind].pointer);
      Game().NextQuestion[kind] = 0;
      Check(file.OpenRead(kBanks[kind].pointer));
    }
    std::int32_t next = 0;
    Check(file.ReadNumber(next));
    Game().NextQuestion[kind] = static_cast<std::int16_t>(next);
  }
}

void SaveQuestionPointers() {
  SharedFilesLock lock;
  for (int kind = 0; kind < kQuestionKinds; ++kind) {
    platform::TextFile file;
    Check(file.Create(kBanks[kind].pointer));
    Check(file.Write(DecimalText(Game().NextQuestion[kind])));
    Check(file.Close());
  }
}

void WriteQuestionPointer(QuestionKind kind, std::int16_t next) {
  SharedFilesLock lock;
  platform::TextFile file;
  Check(file.Create(kBanks[static_cast<int>(kind)].pointer));
  Check(file.WriteLine(DecimalText(next)));
  Check(file.Close());
}

QuestionRecord FetchQuestion(QuestionKind kind) {
  platform::RecordFile banks[kQuestionKinds];
  for (int k = 0; k < kQuestionKinds; ++k) {
    if (banks[k].Open(kBanks[k].bank, kQuestionRecordSize, platform::RecordFile::Mode::kRead) != platform::kDosOk) {
      DoorWriteLn(kBanks[k].missing_message);
      DoorWriteLn("Please let your sysop know you got this error");
      platform::ProgramExit(1);
    }
  }
  const int k = static_cast<int>(kind);
  platform::RecordFile& bank = banks[k];
  std::int16_t& next = Game().NextQuestion[k];
  std::uint8_t bytes[kQuestionRecordSize];
  // Past the end, negative, or a partial last record: the bank starts again at record 0.
  if (next < 0 || ReadRecord(bank, next, bytes) != platform::kDosOk) {
    next = 0;
    Check(ReadRecord(bank, 0, bytes));
  }
  return DecodeQuestionRecord(bytes);
}
