// quizlord-bank: the sysop's tool for question banks.
//
//   quizlord-bank build [-k M|T|F] BANK ENTRIES...   a new bank from five-line entries
//   quizlord-bank list BANK                          the bank as five-line entries
//
// Entries are those of the submitted-question files: category, question, clues, answer, and a
// line of 20 hyphens. With -k every question is also checked against its kind. Any fault is
// reported with its file and entry number, and no bank is written then.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "game/data/question_bank.h"
#include "game/data/question_entry.h"

namespace {

int Usage() {
  std::cerr << "usage: quizlord-bank build [-k M|T|F] BANK ENTRIES...\n"
               "       quizlord-bank list BANK\n";
  return 2;
}

bool ReadWhole(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Adds the entries of one file to `records`; false (after reporting) on any fault.
bool ReadEntries(const std::string& path, const QuestionKind* kind, std::vector<QuestionRecord>& records) {
  std::string contents;
  if (!ReadWhole(path, contents)) {
    std::cerr << path << ": cannot be read\n";
    return false;
  }
  std::string_view text = contents;
  QuestionEntry entry;
  bool ok = true;
  for (int number = 1; NextQuestionEntry(text, entry); ++number) {
    const char* fault = nullptr;
    if (!entry.complete) {
      fault = "fewer than five lines";
    } else if (!entry.separator_ok) {
      fault = "the fifth line is not the 20 hyphens";
    } else if (entry.cut) {
      fault = "a line is longer than its field (category 20, the others 70 characters)";
    } else if (kind != nullptr) {
      fault = QuestionFault(*kind, entry.record);
    }
    if (fault != nullptr) {
      std::cerr << path << ": entry " << number << ": " << fault << "\n";
      ok = false;
    }
    records.push_back(entry.record);
  }
  return ok;
}

int Build(int argc, char** argv) {
  int next = 2;
  QuestionKind kind;
  const QuestionKind* check_kind = nullptr;
  if (next < argc && std::string_view(argv[next]) == "-k") {
    if (next + 1 >= argc || std::string_view(argv[next + 1]).size() != 1 ||
        !QuestionKindFromLetter(argv[next + 1][0], kind)) {
      return Usage();
    }
    check_kind = &kind;
    next += 2;
  }
  if (argc - next < 2) return Usage();
  const std::string bank_path = argv[next++];
  std::vector<QuestionRecord> records;
  bool ok = true;
  for (; next < argc; ++next) ok = ReadEntries(argv[next], check_kind, records) && ok;
  if (!ok) return 1;

  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodeQuestionRecord(records[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  const std::string temporary = bank_path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::cerr << temporary << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), bank_path.c_str()) != 0) {
    std::cerr << bank_path << ": cannot be replaced\n";
    return 1;
  }
  std::cout << bank_path << ": " << records.size() << " questions\n";
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::string contents;
  if (!ReadWhole(argv[2], contents)) {
    std::cerr << argv[2] << ": cannot be read\n";
    return 1;
  }
  const std::size_t count = contents.size() / kQuestionRecordSize;
  for (std::size_t i = 0; i < count; ++i) {
    QuestionRecord record =
        DecodeQuestionRecord(reinterpret_cast<const std::uint8_t*>(contents.data()) + i * kQuestionRecordSize);
    std::cout << record.Category.view() << "\n"
              << record.Question.view() << "\n"
              << record.Clues.view() << "\n"
              << record.Answer.view() << "\n"
              << kEntrySeparator << "\n";
  }
  if (contents.size() % kQuestionRecordSize != 0) {
    std::cerr << argv[2] << ": ends in a partial record of " << contents.size() % kQuestionRecordSize
              << " bytes\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  if (command == "build") return Build(argc, argv);
  if (command == "list") return List(argc, argv);
  return Usage();
}
