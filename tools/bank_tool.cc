#include "tools/bank_tool.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/store/game_files.h"
#include "game/store/question_bank.h"
#include "game/store/question_entry.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"
#include "platform/text/upper_case.h"
#include "tools/bank_import.h"
#include "tools/entry_text.h"

namespace {

int Usage(std::ostream& err) {
  err << "usage: quizlord-bank build [--replace] [-k M|T|F] BANK ENTRIES...\n"
         "       quizlord-bank list BANK\n"
         "       quizlord-bank import [-m BANK] [-t BANK] FILE...\n"
         "build makes a new bank; --replace lets it replace a bank that exists, questions and all.\n";
  return 2;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What a failed file operation means to a sysop.
std::string FaultText(int error) {
  switch (error) {
    case platform::kDosDiskWrite:
      return "the disk is full or cannot be written";
    case platform::kDosAccessDenied:
      return "access denied";
    case platform::kDosFileNotFound:
    case platform::kDosPathNotFound:
      return "not found";
  }
  return "error " + std::to_string(error);
}

// The whole file, through the installed file system; false when it cannot be read. Reads at
// most `limit` + 1 bytes when `limit` is not negative, so that a file too large is not read
// whole. A pipe is read to its end too.
bool ReadWhole(const std::string& path, std::string& contents, std::int64_t limit = -1) {
  platform::FileSystem& files = platform::Files();
  contents.clear();
  int handle;
  if (files.Open(path.c_str(), platform::OpenMode::kRead, handle) != platform::kDosOk) return false;
  const std::size_t most = limit < 0 ? contents.max_size() : static_cast<std::size_t>(limit) + 1;
  std::uint8_t chunk[16384];
  bool ok = true;
  while (contents.size() < most) {
    std::size_t got = 0;
    const std::size_t want = std::min(sizeof chunk, most - contents.size());
    ok = files.Read(handle, -1, chunk, want, got) == platform::kDosOk;
    if (!ok || got == 0) break;
    contents.append(reinterpret_cast<const char*>(chunk), got);
  }
  files.Close(handle);
  return ok;
}

// The host path of a bank named as the game names its files (letter case aside).
std::string HostPath(const std::string& name) {
  char host[platform::kHostPathMax];
  if (!platform::ResolveDosName(name, host)) return name;
  return host;
}

// True when the two names lead to one bank: one file, however reached (another letter case, a
// symbolic or hard link), or, where there is no file yet, one name in one directory as the
// game's lookup finds it (letter case aside).
bool SameBank(const std::string& one, const std::string& other) {
  namespace fs = std::filesystem;
  platform::FileSystem& files = platform::Files();
  auto identity = [&files](const std::string& path, platform::EntryInfo& info) {
    info = files.Look(path.c_str(), true);
    return info.kind != platform::EntryKind::kMissing;
  };
  const std::string paths[2] = {HostPath(one), HostPath(other)};
  platform::EntryInfo info[2];
  if (identity(paths[0], info[0]) && identity(paths[1], info[1])) {
    return info[0].device == info[1].device && info[0].node == info[1].node;
  }
  const fs::path names[2] = {fs::path(paths[0]).filename(), fs::path(paths[1]).filename()};
  if (!platform::SameIgnoringCase(names[0].string(), names[1].string())) return false;
  std::string directories[2];
  for (int i = 0; i < 2; ++i) {
    directories[i] = fs::path(paths[i]).parent_path().string();
    if (directories[i].empty()) directories[i] = ".";
  }
  if (identity(directories[0], info[0]) && identity(directories[1], info[1])) {
    return info[0].device == info[1].device && info[0].node == info[1].node;
  }
  std::error_code ignored;
  return platform::SameIgnoringCase(fs::absolute(paths[0], ignored).lexically_normal().string(),
                                    fs::absolute(paths[1], ignored).lexically_normal().string());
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

// A bank holds no more records than the next-question pointer reaches; beyond them the game
// would never ask a question. False (after saying how many more fit) when `adding` to `held`
// passes that.
bool Fits(const std::string& name, std::size_t held, std::size_t adding, const char* nothing, std::ostream& err) {
  const auto most = static_cast<std::size_t>(kMaxBankRecords);
  if (held + adding <= most) return true;
  err << name << ": " << Counted(adding, "question", "questions") << " do not fit: a bank holds at most " << most
      << " questions and has room for " << (held < most ? most - held : 0) << " more; " << nothing << "\n";
  return false;
}

std::string EncodeRecords(const std::vector<QuestionRecord>& records) {
  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodeQuestionRecord(records[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  return bytes;
}

// A new bank is written in full under this name before it takes the bank's place.
std::string TemporaryPath(const std::string& path) { return path + ".new"; }

// Writes `bytes` under the bank's temporary name and brings them to the disk. On a failure (a
// full disk) the temporary file is removed again and false returned after reporting.
bool WriteTemporary(const std::string& path, const std::string& bytes, const char* nothing, std::ostream& err) {
  platform::FileSystem& files = platform::Files();
  const std::string temporary = TemporaryPath(path);
  int handle;
  int error = files.Open(temporary.c_str(), platform::OpenMode::kCreate, handle);
  if (error == platform::kDosOk) {
    error = files.Write(handle, 0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (error == platform::kDosOk) error = files.Sync(handle);
    const int closed = files.Close(handle);
    if (error == platform::kDosOk) error = closed;
    if (error != platform::kDosOk) files.Remove(temporary.c_str());
  }
  if (error == platform::kDosOk) return true;
  err << temporary << ": cannot be written (" << FaultText(error) << "); " << nothing << "\n";
  return false;
}

// The written temporary file takes the bank's place in one step, so that a turn on another node
// reads either the old bank or the new one, never a part. On a failure the temporary file is
// removed.
bool PutInPlace(const std::string& path, std::ostream& err) {
  const std::string temporary = TemporaryPath(path);
  const int error = platform::ReplaceDosFile(temporary, path);
  if (error == platform::kDosOk) return true;
  platform::Files().Remove(temporary.c_str());
  err << path << ": cannot be replaced (" << FaultText(error) << ")";
  return false;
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
  bool replace = false;
  for (; next < argc; ++next) {
    const std::string_view option = argv[next];
    if (option == "--replace") {
      replace = true;
    } else if (option == "-k") {
      if (next + 1 >= argc || std::string_view(argv[next + 1]).size() != 1 ||
          !QuestionKindFromLetter(argv[next + 1][0], kind)) {
        return Usage(err);
      }
      check_kind = &kind;
      ++next;
    } else {
      break;
    }
  }
  if (argc - next < 2) return Usage(err);
  const std::string bank_name = argv[next++];
  // A bank the game would find under this name is only replaced when the sysop says so.
  const std::string bank_path = HostPath(bank_name);
  if (!replace && platform::Files().Look(bank_path.c_str(), true).kind != platform::EntryKind::kMissing) {
    std::string held;
    ReadWhole(bank_path, held);
    err << bank_name << ": exists already, holding "
        << Counted(held.size() / kQuestionRecordSize, "question", "questions")
        << "; nothing written (--replace builds it anew from the entries alone)\n";
    return 1;
  }
  std::vector<QuestionRecord> records;
  bool ok = true;
  for (; next < argc; ++next) ok = ReadEntries(argv[next], check_kind, records, err) && ok;
  if (!ok) return 1;
  if (!Fits(bank_name, 0, records.size(), "nothing written", err)) return 1;
  if (!WriteTemporary(bank_path, EncodeRecords(records), "nothing written", err)) return 1;
  if (!PutInPlace(bank_path, err)) {
    err << "; nothing written\n";
    return 1;
  }
  out << bank_name << ": " << Counted(records.size(), "question", "questions") << "\n";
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

// Where imported questions come from and under which licence, one line a source in BANK.source
// beside the bank, so that a sysop who publishes the bank or its bulletins can give the
// attribution the licence asks for.
constexpr std::string_view kSourceSuffix = ".source";
constexpr std::string_view kOpenTriviaSource =
    "Questions from the Open Trivia Database (https://opentdb.com/), under CC BY-SA 4.0 "
    "(https://creativecommons.org/licenses/by-sa/4.0/); adapted: categories shortened, clues and "
    "answers laid out for this bank";

// Adds `source` as a line of the bank's source file unless it holds that line already.
bool KeepSource(const std::string& bank_path, std::string_view source) {
  const std::string path = bank_path + std::string(kSourceSuffix);
  std::string known;
  if (platform::DosFileExists(path) && !ReadWhole(path, known)) return false;
  if (known.find(source) != std::string::npos) return true;
  platform::FileSystem& files = platform::Files();
  int handle;
  if (files.Open(path.c_str(), platform::OpenMode::kAppend, handle) != platform::kDosOk) return false;
  const std::string text = (known.empty() || known.back() == '\n' ? "" : "\n") + std::string(source) + "\n";
  const int written = files.Write(handle, -1, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return files.Close(handle) == platform::kDosOk && written == platform::kDosOk;
}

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

// Both banks' new files are written in full before either takes its place, so a full disk or a
// write error changes neither. Only a failure (or a kill) between the two renames leaves the
// first bank new and the second old; the same import run again then adds the rest, as the
// questions the first holds by then are skipped.
bool SaveBanks(Bank (&banks)[2], std::ostream& err) {
  for (int b = 0; b < 2; ++b) {
    if (banks[b].added == 0) continue;
    if (!WriteTemporary(banks[b].path, EncodeRecords(banks[b].records), "nothing imported", err)) {
      if (b == 1 && banks[0].added > 0) platform::Files().Remove(TemporaryPath(banks[0].path).c_str());
      return false;
    }
  }
  for (int b = 0; b < 2; ++b) {
    if (banks[b].added == 0) continue;
    if (!PutInPlace(banks[b].path, err)) {
      if (b == 0) {
        if (banks[1].added > 0) platform::Files().Remove(TemporaryPath(banks[1].path).c_str());
        err << "; nothing imported\n";
      } else {
        err << "; " << banks[0].name << " holds its new questions: run the same import again to add the rest\n";
      }
      return false;
    }
  }
  return true;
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
  if (SameBank(banks[0].name, banks[1].name)) {
    err << banks[0].name << " and " << banks[1].name
        << " are one bank: the multiple-choice and true/false questions need a bank each; nothing imported\n";
    return 2;
  }

  // The game's nodes read and write the shared files under this lock; an import waits for a
  // turn's save to end, and no other writer of a bank meets a half-done import.
  platform::FileLock lock;
  if (lock.Acquire(kSharedFilesLockName) != platform::kDosOk) {
    err << kSharedFilesLockName << ": cannot be locked\n";
    return 1;
  }
  for (Bank& bank : banks) {
    if (!LoadBank(bank, err)) return 1;
    // A new bank left by an import that was killed is written afresh or not needed.
    platform::Files().Remove(TemporaryPath(bank.path).c_str());
  }

  int skipped_by_reason[kSkipReasons] = {};
  std::size_t skipped = 0;
  for (; next < argc; ++next) {
    const std::string file = argv[next];
    std::string json;
    if (!ReadWhole(file, json, static_cast<std::int64_t>(kMaxImportBytes))) {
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

  bool fit = true;
  for (const Bank& bank : banks) {
    fit = Fits(bank.name, bank.records.size() - bank.added, bank.added, "nothing imported", err) && fit;
  }
  if (!fit || !SaveBanks(banks, err)) return 1;
  for (const Bank& bank : banks) {
    out << bank.name << ": " << Counted(bank.added, "question", "questions") << " added, "
        << bank.records.size() << " in all\n";
    if (bank.added > 0 && !KeepSource(bank.path, kOpenTriviaSource)) {
      err << bank.name << kSourceSuffix << ": cannot be written: add this line to it yourself:\n"
          << kOpenTriviaSource << "\n";
    }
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
