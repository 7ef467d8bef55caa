#include "game/data/question_bank.h"

#include "door/console/door_output.h"
#include "game/data/check.h"
#include "game/data/game_files.h"
#include "game/data/game_state.h"
#include "game/data/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/process/exit.h"
#include "platform/text/decimal_text.h"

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

void CreatePointerFile(const String& name) {
  platform::TextFile file;
  Check(file.Create(name));
  Check(file.WriteLine("0"));
  Check(file.Close());
}

// The kind's pointer as its file holds it; a missing file is created holding 0. A file that is
// there but cannot be read ends the program: it is never replaced by a 0.
std::int16_t ReadPointer(const GameFiles& files, int kind) {
  platform::TextFile file;
  const String name = files.Path(kBanks[kind].pointer);
  int error = file.OpenRead(name);
  if (error == platform::kDosFileNotFound) {
    CreatePointerFile(name);
    error = file.OpenRead(name);
  }
  Check(error);
  std::int32_t next = 0;
  Check(file.ReadNumber(next));
  return static_cast<std::int16_t>(next);
}

int ReadRecord(platform::RecordFile& bank, std::int32_t index, std::uint8_t* record) {
  int error = bank.Seek(index);
  return error != platform::kDosOk ? error : bank.Read(record);
}

}  // namespace

void LoadQuestionPointers(const GameFiles& files, std::int16_t (&next)[kQuestionKinds]) {
  SharedFilesLock lock(files);
  for (int kind = 0; kind < kQuestionKinds; ++kind) next[kind] = ReadPointer(files, kind);
}

void LoadQuestionPointers() { LoadQuestionPointers(Game().Files, Game().NextQuestion); }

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

QuestionRecord FetchQuestion(const GameFiles& files, QuestionKind kind, std::int16_t& next) {
  platform::RecordFile banks[kQuestionKinds];
  for (int k = 0; k < kQuestionKinds; ++k) {
    if (banks[k].Open(files.Path(kBanks[k].bank), kQuestionRecordSize, platform::RecordFile::Mode::kRead) !=
        platform::kDosOk) {
      DoorWriteLnLogged(kBanks[k].missing_message);
      DoorWriteLnLogged("Please let your sysop know you got this error");
      platform::ProgramExit(1, platform::Ending::kError);
    }
  }
  const int k = static_cast<int>(kind);
  platform::RecordFile& bank = banks[k];
  std::uint8_t bytes[kQuestionRecordSize];
  // The question is claimed under the lock: the pointer as the file holds it now (other nodes'
  // turns move it), and the next index written back before the question is shown, so that no
  // other turn, and no later turn of a caller who hangs up, gets the same question.
  SharedFilesLock lock(files);
  next = ReadPointer(files, k);
  // Past the end, negative, or a partial last record: the bank starts again at record 0.
  if (next < 0 || ReadRecord(bank, next, bytes) != platform::kDosOk) {
    next = 0;
    Check(ReadRecord(bank, 0, bytes));
  }
  next = static_cast<std::int16_t>(next + 1);
  WriteQuestionPointerFile(files, kind, DecimalText(next));
  return DecodeQuestionRecord(bytes);
}

QuestionRecord FetchQuestion(QuestionKind kind) {
  return FetchQuestion(Game().Files, kind, Game().NextQuestion[static_cast<int>(kind)]);
}
