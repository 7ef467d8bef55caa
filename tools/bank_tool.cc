#include "tools/bank_tool.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/game_files.h"
#include "game/data/question_bank.h"
#include "game/data/question_entry.h"
#include "game/data/shared_files_lock.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"
#include "tools/bank_import.h"
#include "tools/entry_text.h"

namespace {

int Usage(std::ostream& err) {
  err << "usage: quizlord-bank build [-k M|T|F] BANK ENTRIES...\n"
         "       quizlord-bank list BANK\n"
         "       quizlord-bank import [-m BANK] [-t BANK] FILE...\n";
  return 2;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool ReadWhole(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The host path of a bank named as the game names its files (letter case aside).
std::string HostPath(const std::string& name) {
  char host[platform::kHostPathMax];
  if (!platform::ResolveDosName(name, host)) return name;
  return host;
}

// The records of a bank file; false (after reporting) when it is not a bank: it ends in a
// partial record, or a record's field is longer than the field.
bool DecodeBank(const std::string& name, const std::string& contents, std::vector<QuestionRecord>& records,
                std::ostream& err) {
  const std::size_t count = contents.size() / kQuestionRecordSize;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = bytes + i * kQuestionRecordSize;
    // A length byte larger than its field's capacity means the file is no bank.
    for (const QuestionField& field : kQuestionFields) {
      if (record[field.at] > field.capacity) {
        err << name << ": record " << i + 1 << " is not a question record (a field longer than its "
            << field.capacity << " characters)\n";
        return false;
      }
    }
    records.push_back(DecodeQuestionRecord(record));
  }
  if (contents.size() % kQuestionRecordSize != 0) {
    err << name << ": ends in a partial record of "
        << Counted(contents.size() % kQuestionRecordSize, "byte", "bytes") << ": not a question bank\n";
    return false;
  }
  return true;
}

std::string EncodeRecords(const std::vector<QuestionRecord>& records) {
  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodeQuestionRecord(records[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  return bytes;
}

// Writes the bank under a temporary name and puts it in place in one step, so that a turn on
// another node reads either the old bank or the new one, never a part.
bool WriteBank(const std::string& path, const std::string& bytes, std::ostream& err) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      err << temporary << ": cannot be written\n";
      return false;
    }
  }
  if (platform::ReplaceDosFile(temporary, path) != platform::kDosOk) {
    err << path << ": cannot be replaced\n";
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// ---- build ----------------------------------------------------------------------------------

bool ReadEntries(const std::string& path, const QuestionKind* kind, std::vector<QuestionRecord>& records,
                 std::ostream& err) {
  std::string contents;
  if (!ReadWhole(path, contents)) {
    err << path << ": cannot be read\n";
    return false;
  }
  std::vector<EntryFault> faults;
  const bool ok = ReadEntryText(contents, kind, records, faults);
  for (const EntryFault& fault : faults) {
    err << path << ": entry " << fault.entry << ", line " << fault.line << ": " << fault.text << "\n";
  }
  return ok;
}

int Build(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  int next = 2;
  QuestionKind kind;
  const QuestionKind* check_kind = nullptr;
  if (next < argc && std::string_view(argv[next]) == "-k") {
    if (next + 1 >= argc || std::string_view(argv[next + 1]).size() != 1 ||
        !QuestionKindFromLetter(argv[next + 1][0], kind)) {
      return Usage(err);
    }
    check_kind = &kind;
    next += 2;
  }
  if (argc - next < 2) return Usage(err);
  const std::string bank_path = argv[next++];
  std::vector<QuestionRecord> records;
  bool ok = true;
  for (; next < argc; ++next) ok = ReadEntries(argv[next], check_kind, records, err) && ok;
  if (!ok) return 1;
  if (!WriteBank(bank_path, EncodeRecords(records), err)) return 1;
  out << bank_path << ": " << Counted(records.size(), "question", "questions") << "\n";
  return 0;
}

// ---- list -----------------------------------------------------------------------------------

int List(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc != 3) return Usage(err);
  const std::string path = argv[2];
  std::string contents;
  if (!ReadWhole(path, contents)) {
    err << path << ": cannot be read\n";
    return 1;
  }
  std::vector<QuestionRecord> records;
  const bool ok = DecodeBank(path, contents, records, err);
  for (const QuestionRecord& record : records) out << EntryText(record);
  return ok ? 0 : 1;
}

// ---- import ---------------------------------------------------------------------------------

struct Bank {
  std::string name;
  std::string path;
  std::vector<QuestionRecord> records;
  std::size_t added = 0;
};

// Reads a bank to append to; a missing one is empty.
bool LoadBank(Bank& bank, std::ostream& err) {
  bank.path = HostPath(bank.name);
  if (!platform::DosFileExists(bank.path)) return true;
  std::string contents;
  if (!ReadWhole(bank.path, contents)) {
    err << bank.name << ": cannot be read\n";
    return false;
  }
  if (!DecodeBank(bank.name, contents, bank.records, err)) {
    err << bank.name << ": not changed; nothing imported\n";
    return false;
  }
  return true;
}

void ReportSkips(const std::string& file, const ImportResult& result, std::ostream& err) {
  for (const SkippedEntry& skip : result.skipped) {
    err << file << ": entry " << skip.entry << " skipped: " << SkipReasonText(skip.reason);
    if (!skip.detail.empty()) err << " (" << skip.detail << ")";
    err << "\n";
  }
}

int Import(int argc, const char* const* argv, std::uint32_t seed, std::ostream& out, std::ostream& err) {
  Bank banks[2] = {{kBankFiles[0], "", {}, 0}, {kBankFiles[1], "", {}, 0}};
  int next = 2;
  for (; next + 1 < argc; next += 2) {
    const std::string_view option = argv[next];
    if (option == "-m") {
      banks[0].name = argv[next + 1];
    } else if (option == "-t") {
      banks[1].name = argv[next + 1];
    } else {
      break;
    }
  }
  if (next >= argc) return Usage(err);

  // The game's nodes read and write the shared files under this lock; an import waits for a
  // turn's save to end, and no other writer of a bank meets a half-done import.
  platform::FileLock lock;
  if (lock.Acquire(kSharedFilesLockName) != platform::kDosOk) {
    err << kSharedFilesLockName << ": cannot be locked\n";
    return 1;
  }
  for (Bank& bank : banks) {
    if (!LoadBank(bank, err)) return 1;
  }

  int skipped_by_reason[kSkipReasons] = {};
  std::size_t skipped = 0;
  for (; next < argc; ++next) {
    const std::string file = argv[next];
    std::string json;
    if (!ReadWhole(file, json)) {
      err << file << ": cannot be read; nothing imported\n";
      return 1;
    }
    TriviaBanks existing{banks[0].records, banks[1].records};
    ImportResult result;
    std::string error;
    if (!ImportTrivia(json, existing, seed++, result, error)) {
      err << file << ": " << error << "; nothing imported\n";
      return 1;
    }
    ReportSkips(file, result, err);
    const std::vector<QuestionRecord>* added[2] = {&result.added.multiple_choice, &result.added.true_false};
    for (int b = 0; b < 2; ++b) {
      banks[b].records.insert(banks[b].records.end(), added[b]->begin(), added[b]->end());
      banks[b].added += added[b]->size();
    }
    for (int r = 0; r < kSkipReasons; ++r) skipped_by_reason[r] += result.skipped_by_reason[r];
    skipped += result.skipped.size();
  }

  for (Bank& bank : banks) {
    if (bank.added > 0 && !WriteBank(bank.path, EncodeRecords(bank.records), err)) return 1;
  }
  for (const Bank& bank : banks) {
    out << bank.name << ": " << Counted(bank.added, "question", "questions") << " added, "
        << bank.records.size() << " in all\n";
  }
  out << Counted(skipped, "entry", "entries") << " skipped" << (skipped > 0 ? ":" : "") << "\n";
  for (int r = 0; r < kSkipReasons; ++r) {
    if (skipped_by_reason[r] > 0) {
      out << "  " << skipped_by_reason[r] << "  " << SkipReasonText(static_cast<SkipReason>(r)) << "\n";
    }
  }
  return 0;
}

}  // namespace

int RunBankTool(int argc, const char* const* argv, std::uint32_t seed, std::ostream& out, std::ostream& err) {
  if (argc < 2) return Usage(err);
  const std::string_view command = argv[1];
  if (command == "build") return Build(argc, argv, out, err);
  if (command == "list") return List(argc, argv, out, err);
  if (command == "import") return Import(argc, argv, seed, out, err);
  return Usage(err);
}
