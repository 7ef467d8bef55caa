/*
 * Runs the commands of quizlord-bank in-process through RunBankTool and checks the exit code, the
 * two report streams and the bytes of the banks left behind. The tests build banks with the game's
 * own record encoder, run a command through one helper with a fixed seed, then read the files
 * back, most of them as raw bytes. Failures come from three places: a fake file system told where
 * to fail, a small tmpfs filled to the last page, and child processes killed part way. Names are
 * relative to the current directory, so a TempDir has to exist before a test touches a file.
 */
#include "tools/bank_tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/store/game_files.h"
#include "game/store/question_bank.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/same_bytes.h"
#include "tests/support/temp_dir.h"
#include "tools/bank_import.h"

namespace {

using testing_support::FakeFileSystem;
using testing_support::MakeHostDirectory;
using testing_support::ReadHostFile;
using testing_support::SameBytes;
using testing_support::TempDir;
using testing_support::WriteHostFile;

// What one command left behind: the exit code (0 done, 1 a fault, 2 a wrong command line) and the
// texts of both streams, kept apart so that a test can demand that a refused import printed no
// counts.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// The program's name goes in front because RunBankTool looks for the command in argv[1]. The seed
// is 7 on each call, so importing the same file into the same banks puts the right answers at the
// same places; the kill test relies on this when it compares whole banks byte for byte.
ToolRun Tool(std::vector<const char*> args) {
  args.insert(args.begin(), "quizlord-bank");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunBankTool(static_cast<int>(args.size()), args.data(), 7, out, err);
  return {code, out.str(), err.str()};
}

// The bytes of a bank file: records of one fixed size back to back without a header, record i at i
// * kQuestionRecordSize. An empty list gives an empty file.
std::string Bank(const std::vector<QuestionRecord>& records) {
  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodeQuestionRecord(records[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  return bytes;
}

// All four parameters are plain strings, so a swapped pair still compiles; the order is that of
// the lines in a text entry: category, question, clues, answer.
QuestionRecord Record(const char* category, const char* question, const char* clues, const char* answer) {
  QuestionRecord record;
  record.Category = category;
  record.Question = question;
  record.Clues = clues;
  record.Answer = answer;
  return record;
}

// The question holds accented letters in code page 437, which the list test expects back as UTF-8.
// The e after \x82 is written \x65 because a hex escape takes in all hex digits that follow, and a
// plain e would become part of it.
const QuestionRecord kHeld = Record("Cuisine", "Which dish is a cr\x8Ame br\x96l\x82\x65?",
                                    "a) Dessert  b) Soup  c) Bread  d) Fish", "a");
// rfind with position 0 can match at the very start and nowhere else, so a long text is not
// searched through; a text shorter than `start` gives false.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Named from the source directory, as the tests work in directories of their own where a relative
// name would not find it.
const std::string kFixture = std::string(QUIZLORD_SOURCE_DIR) + "/tools/testdata/trivia.json";

TEST(BankToolTest, ListShowsABankAsUtf8AndRefusesWhatIsNoBank) {
  TempDir dir;
  const std::string bank = Bank({kHeld, Record("Cat", "Q?", "T  or  F", "T")});
  std::string long_field = bank;
  // Traced through DecodeBank: the second record starts at kQuestionRecordSize, its category takes
  // a length byte and 20 characters, so the question's length byte is at offset 21. The value 71
  // is one more than the 70 the field can hold, the smallest that must be refused.
  long_field[kQuestionRecordSize + 21] = 71;  // the second question's length byte
  struct Case {
    const char* name;
    std::string contents;
    int code;
    std::string err;
  };
  // Both faulty files begin with whole records. DecodeBank stores each record as it goes and looks
  // at the remainder last, so with 10 stray bytes both questions are listed, and with the long
  // field just the first is, before the command ends with 1.
  const Case cases[] = {
      {"a bank", bank, 0, ""},
      {"a partial record at the end", bank + std::string(10, 'x'), 1,
       "f.dat: ends in a partial record of 10 bytes: not a question bank\n"},
      {"a field longer than its size", long_field, 1,
       "f.dat: record 2 is not a question record (a field longer than its 70 characters)\n"},
  };
  for (const Case& c : cases) {
    WriteHostFile("f.dat", c.contents);
    const ToolRun run = Tool({"list", "f.dat"});
    EXPECT_EQ(run.code, c.code) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    // Whole records are listed in every case, the first one in UTF-8.
    const std::string first =
        "Cuisine\nWhich dish is a cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65?\na) Dessert  b) Soup  c) Bread  d) Fish\n"
        "a\n--------------------\n";
    EXPECT_EQ(run.out.substr(0, first.size()), first)
        << c.name;
  }
  // A file that cannot be read is a fault (1), not a wrong command line (2).
  EXPECT_EQ(Tool({"list", "missing.dat"}).code, 1);
}

TEST(BankToolTest, BuildCountsItsQuestionsAndWritesNothingOnAFault) {
  TempDir dir;
  const std::string entry = "Cat\nQ?\nT  or  F\nT\n--------------------\n";
  WriteHostFile("one.txt", entry);
  WriteHostFile("two.txt", entry + entry);
  EXPECT_EQ(Tool({"build", "-k", "T", "one.dat", "one.txt"}).out, "one.dat: 1 question\n");
  EXPECT_EQ(Tool({"build", "-k", "T", "two.dat", "two.txt"}).out, "two.dat: 2 questions\n");
  EXPECT_EQ(ReadHostFile("two.dat").size(), 2 * kQuestionRecordSize);

  WriteHostFile("bad.txt", entry + "Cat\nCosts 5 \xE2\x82\xAC?\nT  or  F\nT\n--------------------\n");
  const ToolRun run = Tool({"build", "bad.dat", "bad.txt"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "bad.txt: entry 2, line 7: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437\n");
  EXPECT_FALSE(std::filesystem::exists("bad.dat"));
}

// A link planted under the new bank's name (in a folder that others may write) is replaced by
// the new bank, never written through.
TEST(BankToolTest, ALinkPlantedAtTheNewBanksNameIsNeverWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  const std::string victim = elsewhere.path() + "/victim.txt";
  WriteHostFile(victim, "the victim's own");
  WriteHostFile(dir.path() + "/one.txt", "Cat\nQ?\nT  or  F\nT\n--------------------\n");
  // Two TempDirs are alive here, and the relative names below must mean the first, whichever of
  // them was made current last.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // The name is the one TemporaryPath gives for one.dat, so Build meets the link exactly where it
  // creates its new file.
  std::filesystem::create_symlink(victim, "one.dat.new");
  const ToolRun run = Tool({"build", "-k", "T", "one.dat", "one.txt"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadHostFile(victim), "the victim's own");
  // The bank must be one record of its own, and the temporary name must be gone, since putting the
  // bank in place renames it.
  EXPECT_EQ(ReadHostFile("one.dat").size(), kQuestionRecordSize);
  EXPECT_FALSE(std::filesystem::exists("one.dat.new"));
}

TEST(BankToolTest, BuildReplacesAnExistingBankOnlyWhenTold) {
  TempDir dir;
  // Three records, so that the refusal can be seen to count the questions at stake from the size
  // of the file.
  const std::string held = Bank({kHeld, kHeld, kHeld});
  WriteHostFile("mques.dat", held);
  WriteHostFile("one.txt", "Cat\nQ?\nT  or  F\nT\n--------------------\n");
  // The game finds the bank whatever the letter case of its name; so does the refusal.
  for (const char* name : {"mques.dat", "MQUES.DAT"}) {
    const ToolRun run = Tool({"build", name, "one.txt"});
    EXPECT_EQ(run.code, 1) << name;
    EXPECT_EQ(run.err, std::string(name) +
                           ": exists already, holding 3 questions; nothing written (--replace builds it anew "
                           "from the entries alone)\n")
        << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), held)) << name;
  }
  // The upper-case name must have led to the existing file; on a file system that tells case
  // apart, a second bank beside it would show up here.
  EXPECT_FALSE(std::filesystem::exists("MQUES.DAT"));

  // The options may come in either order before the bank's name. The report repeats the name as
  // typed, while the file written is the mques.dat found on the disk.
  const ToolRun replaced = Tool({"build", "-k", "T", "--replace", "MQUES.DAT", "one.txt"});
  EXPECT_EQ(replaced.code, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "MQUES.DAT: 1 question\n");
  // One record and not four: a replaced bank holds the new entries alone, unlike an import, which
  // appends.
  EXPECT_EQ(ReadHostFile("mques.dat").size(), kQuestionRecordSize);
  EXPECT_FALSE(std::filesystem::exists("MQUES.DAT"));
  EXPECT_FALSE(std::filesystem::exists("mques.dat.new"));
}

TEST(BankToolTest, ImportAppendsToTheGamesBanksAndSaysWhatItSkipped) {
  TempDir dir;
  // The game finds its files whatever their letter case; so does the import.
  WriteHostFile("MQUES.DAT", Bank({kHeld}));
  const ToolRun run = Tool({"import", kFixture.c_str()});
  EXPECT_EQ(run.code, 0) << run.err;
  // The fixture has ten entries: 4 and 3 are added and 3 skipped. The reasons are listed in the
  // order of SkipReason, and those with a count of 0 are left out.
  EXPECT_EQ(run.out,
            "mques.dat: 4 questions added, 5 in all\n"
            "tques.dat: 3 questions added, 3 in all\n"
            "3 entries skipped:\n"
            "  1  a character that code page 437 cannot store\n"
            "  1  the question is longer than 70 characters\n"
            "  1  the question is in the bank already\n");
  EXPECT_NE(run.err.find("trivia.json: entry 5 skipped: the question is longer than 70 characters (75 characters)\n"),
            std::string::npos)
      << run.err;
  // The report says mques.dat, the default name, but the bank must have been written back under
  // the name it has on the disk.
  EXPECT_FALSE(std::filesystem::exists("mques.dat"));

  const std::string multiple = ReadHostFile("MQUES.DAT");
  ASSERT_EQ(multiple.size(), 5 * kQuestionRecordSize);
  // The old record comes first and unchanged, as imported records go behind those the bank held;
  // the first new one is therefore at one record size into the file.
  EXPECT_EQ(multiple.substr(0, kQuestionRecordSize), Bank({kHeld}));
  const QuestionRecord first = DecodeQuestionRecord(reinterpret_cast<const std::uint8_t*>(multiple.data()) +
                                                    kQuestionRecordSize);
  EXPECT_EQ(first.Category, "Science & Nature");
  const std::string true_false = ReadHostFile("tques.dat");
  ASSERT_EQ(true_false.size(), 3 * kQuestionRecordSize);
  EXPECT_EQ(DecodeQuestionRecord(reinterpret_cast<const std::uint8_t*>(true_false.data())).Answer, "F");

  // The same file again adds nothing and leaves both banks as they are.
  const ToolRun again = Tool({"import", kFixture.c_str()});
  EXPECT_EQ(again.code, 0);
  // All ten entries are skipped now: the 7 added before and the 1 that was a duplicate then make 8
  // already in the bank, and the other two fail for the same reasons as before.
  EXPECT_EQ(again.out,
            "mques.dat: 0 questions added, 5 in all\n"
            "tques.dat: 0 questions added, 3 in all\n"
            "10 entries skipped:\n"
            "  1  a character that code page 437 cannot store\n"
            "  1  the question is longer than 70 characters\n"
            "  8  the question is in the bank already\n");
  EXPECT_TRUE(SameBytes(ReadHostFile("MQUES.DAT"), multiple));
  EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), true_false));
}

TEST(BankToolTest, AnImportKeepsTheSourceAndItsLicenceBesideEachBankItFilled) {
  TempDir dir;
  WriteHostFile("tques.dat.source", "Questions of our own, 2026");  // the sysop's line, no line end
  // The first run fills both banks and so writes both source files. The second adds no question,
  // and Import calls KeepSource just for a bank that gained some.
  ASSERT_EQ(Tool({"import", kFixture.c_str()}).code, 0);
  ASSERT_EQ(Tool({"import", kFixture.c_str()}).code, 0);  // adds nothing, and no second line
  const std::string source = ReadHostFile("mques.dat.source");
  EXPECT_EQ(source.substr(0, 45), "Questions from the Open Trivia Database (http");
  EXPECT_NE(source.find("under CC BY-SA 4.0 (https://creativecommons.org/licenses/by-sa/4.0/)"), std::string::npos);
  // The first line end being the last character proves both that there is one line and that it is
  // ended.
  EXPECT_EQ(source.find('\n'), source.size() - 1);  // one line
  // The sysop's line has no line end, so KeepSource must put one in before its own text; otherwise
  // the two attributions would run together.
  EXPECT_EQ(ReadHostFile("tques.dat.source"), "Questions of our own, 2026\n" + source);
}

TEST(BankToolTest, ImportIntoNamedBanks) {
  TempDir dir;
  // The options are given in the reverse of the banks' order, to show that the letter and not the
  // position decides which bank receives which kind.
  const ToolRun run = Tool({"import", "-t", "tf.dat", "-m", "mc.dat", kFixture.c_str()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadHostFile("mc.dat").size(), 4 * kQuestionRecordSize);
  EXPECT_EQ(ReadHostFile("tf.dat").size(), 3 * kQuestionRecordSize);
  // Naming a bank replaces its default, so neither default file may be created.
  EXPECT_FALSE(std::filesystem::exists("mques.dat"));
  EXPECT_FALSE(std::filesystem::exists("tques.dat"));
}

TEST(BankToolTest, AFaultedImportChangesNoBank) {
  struct Case {
    const char* name;
    std::string multiple;  // mques.dat as it is before
    std::string json;      // written to the imported file; "<none>" for no file
    std::string err;       // the start of the fault's report
  };
  // An empty `json` stands for a copy of the fixture, so that the bank alone is at fault in the
  // first case. The two large files reach different limits: 5 MiB is over the 4 MiB allowed, while
  // 1 MiB of brackets passes the size check and is stopped by the nesting limit of 16.
  const Case cases[] = {
      {"a bank with a partial record", Bank({kHeld}) + "xyz", "", "mques.dat: ends in a partial record of 3 bytes"},
      {"a file that is not JSON", Bank({kHeld}), "{\"results\": [", "in.json: not JSON; nothing imported"},
      {"no results", Bank({kHeld}), "{\"response_code\": 5}", "in.json: no \"results\" array; nothing imported"},
      {"no file", Bank({kHeld}), "<none>", "in.json: cannot be read; nothing imported"},
      // Refused before parsing: as JSON they would take hundreds of megabytes.
      {"a file too large", Bank({kHeld}), std::string(5 * 1024 * 1024, '['),
       "in.json: larger than the 4 MiB an import takes; nothing imported\n"},
      {"arrays nested too deeply", Bank({kHeld}), std::string(1024 * 1024, '['),
       "in.json: nested deeper than the 16 levels an import takes; nothing imported\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteHostFile("mques.dat", c.multiple);
    WriteHostFile("tques.dat", Bank({Record("Cat", "Q?", "T  or  F", "T")}));
    const std::string true_false = ReadHostFile("tques.dat");
    if (c.json != "<none>") {
      // An import file that would otherwise add to both banks.
      WriteHostFile("in.json", c.json.empty() ? ReadHostFile(kFixture) : c.json);
    }
    const ToolRun run = Tool({"import", "in.json"});
    EXPECT_EQ(run.code, 1) << c.name;
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.name;
    // Counts are printed after both banks are saved, so a fault before that must leave this stream
    // empty.
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), c.multiple)) << c.name;
    EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), true_false)) << c.name;
  }
}

TEST(BankToolTest, OneBankNamedForBothKindsIsRefused) {
  TempDir dir;
  const std::string held = Bank({kHeld});
  WriteHostFile("mques.dat", held);
  MakeHostDirectory("sub");
  // Neither link can be recognised by name; SameBank has to compare device and node, which both
  // links share with mques.dat.
  std::filesystem::create_symlink("mques.dat", "link.dat");
  std::filesystem::create_hard_link("mques.dat", "hard.dat");
  const std::string absolute = dir.path() + "/mques.dat";
  struct Case {
    const char* multiple;
    const char* true_false;
  };
  // Without a file to compare, SameBank wants equal file names, letter case aside, and then one
  // directory. A directory that exists is compared by device and node, as sub/.. is; one that does
  // not, as in gone/../new.dat, leaves the comparison of the absolute paths with their dots
  // resolved.
  const Case cases[] = {
      // Banks not made yet: one name as the game's lookup finds it.
      {"new.dat", "NEW.DAT"},
      {"new.dat", "./new.dat"},
      {"new.dat", "sub/../new.dat"},
      {"new.dat", "gone/../new.dat"},
      // A bank that exists, however it is reached.
      {"mques.dat", "MQUES.DAT"},
      {"mques.dat", "link.dat"},
      {"hard.dat", "mques.dat"},
      {absolute.c_str(), "sub/../Mques.dat"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Tool({"import", "-m", c.multiple, "-t", c.true_false, kFixture.c_str()});
    // The code is 2 because the command line itself is wrong. The check comes before the lock is
    // taken and the banks are loaded, so nothing has been read or written yet.
    EXPECT_EQ(run.code, 2) << c.multiple << " " << c.true_false;
    EXPECT_EQ(run.err, std::string(c.multiple) + " and " + c.true_false +
                           " are one bank: the multiple-choice and true/false questions need a bank each; "
                           "nothing imported\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), held));
    EXPECT_FALSE(std::filesystem::exists("new.dat") || std::filesystem::exists("NEW.DAT"));
  }
  // The default true/false bank is one of them too.
  EXPECT_EQ(Tool({"import", "-m", "TQUES.DAT", kFixture.c_str()}).code, 2);
  EXPECT_FALSE(std::filesystem::exists("TQUES.DAT") || std::filesystem::exists("tques.dat"));
}

// Entries of the T kind whose questions differ from every other bank's.
std::string TrueFalseEntries(int count, const char* prefix = "Question") {
  // `prefix` keeps two batches apart, as numbering starts at 0 in both: "Question 0?" against
  // "Another 0?".
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "Cat\n" + std::string(prefix) + " " + std::to_string(i) + "?\nT  or  F\nT\n--------------------\n";
  }
  return text;
}

// Questions are numbered so that none repeats, and they start with "Held" to keep them apart from
// the text entries above.
std::vector<QuestionRecord> TrueFalseRecords(int count) {
  std::vector<QuestionRecord> records;
  for (int i = 0; i < count; ++i) {
    records.push_back(Record("Cat", ("Held " + std::to_string(i) + "?").c_str(), "T  or  F", "T"));
  }
  return records;
}

TEST(BankToolTest, ABankHoldsNoMoreThanAPointerReaches) {
  TempDir dir;
  ASSERT_EQ(kMaxBankRecords, 32768);  // records 0 to 32767
  struct Case {
    int held;  // in tques.dat before the import of the fixture's three
    bool fits;
  };
  // The fixture brings three true/false questions. With 32765 held the sum is 32768, exactly the
  // limit, and is accepted; with 32766 it would be 32769, so the report offers room for 2 and the
  // import is refused as a whole, although the other bank has plenty of room.
  for (const Case& c : {Case{kMaxBankRecords - 3, true}, Case{kMaxBankRecords - 2, false}}) {
    WriteHostFile("mques.dat", Bank({kHeld}));
    WriteHostFile("tques.dat", Bank(TrueFalseRecords(c.held)));
    const std::string before = ReadHostFile("tques.dat");
    const ToolRun run = Tool({"import", kFixture.c_str()});
    if (c.fits) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(ReadHostFile("tques.dat").size(), kMaxBankRecords * kQuestionRecordSize);
      continue;
    }
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("tques.dat: 3 questions do not fit: a bank holds at most 32768 questions and has room "
                           "for 2 more; nothing imported\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
    // Neither bank changes.
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), Bank({kHeld})));
    EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), before));
  }

  WriteHostFile("most.txt", TrueFalseEntries(kMaxBankRecords));
  WriteHostFile("one.txt", TrueFalseEntries(1, "Another"));
  EXPECT_EQ(Tool({"build", "most.dat", "most.txt"}).code, 0);
  EXPECT_EQ(ReadHostFile("most.dat").size(), kMaxBankRecords * kQuestionRecordSize);
  // The limit applies to the entries of all files together: 32768 and 1 make 32769. A new bank
  // holds nothing yet, hence the room for 32768 in the report.
  const ToolRun over = Tool({"build", "over.dat", "most.txt", "one.txt"});
  EXPECT_EQ(over.code, 1);
  EXPECT_EQ(over.err,
            "over.dat: 32769 questions do not fit: a bank holds at most 32768 questions and has room for 32768 "
            "more; nothing written\n");
  EXPECT_FALSE(std::filesystem::exists("over.dat") || std::filesystem::exists("over.dat.new"));
}

// An import of the fixture that adds to both banks (4 multiple-choice questions to kHeld, 3
// true/false ones to 100), with the files in a fake file system that fails where a test says.
class ImportFaultTest : public ::testing::Test {
 protected:
  // Puts the starting state back. Besides the call the test framework makes, the fault test calls
  // it again for each of its cases, so it must work on files that an earlier import has changed.
  void SetUp() override {
    files_.CopyFromHost(kFixture);
    files_.Put("mques.dat", Bank({kHeld}));
    files_.Put("tques.dat", Bank(TrueFalseRecords(100)));
  }
  ToolRun Import() { return Tool({"import", kFixture.c_str()}); }
  // Each question of the bank once.
  std::set<std::string> Questions(const std::string& bank) {
    const std::string bytes = files_.Get(bank);
    std::set<std::string> questions;
    // A partial record at the end is left out, so callers that need a whole bank must compare
    // sizes or bytes as well.
    for (std::size_t at = 0; at + kQuestionRecordSize <= bytes.size(); at += kQuestionRecordSize) {
      const QuestionRecord record = DecodeQuestionRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
      // insert reports false for a question that is there already, so a record added twice by a
      // rerun fails here instead of vanishing in the set.
      EXPECT_TRUE(questions.insert(std::string(record.Question.view())).second) << record.Question.view();
    }
    return questions;
  }

  TempDir dir_;  // for the lock the game's nodes share
  FakeFileSystem files_;
};

TEST_F(ImportFaultTest, AFailedImportLeavesNoTemporaryFileAndARerunFinishesIt) {
  struct Case {
    const char* name;
    std::function<void(FakeFileSystem&)> fault;
    bool multiple_changed;  // the cut-off between the two banks
    const char* err_end;
  };
  // The cases follow SaveBanks in order: write both new files, then rename both. With 2000 bytes
  // free the 5 records of the first new bank fit and the 103 of the second do not, so the first
  // temporary file has to be removed too. Up to the first rename a fault leaves both banks old; a
  // failure at the second rename leaves the first bank new.
  const Case cases[] = {
      {"a full disk", [](FakeFileSystem& files) { files.SetFreeBytes(0); }, false, "; nothing imported\n"},
      {"room for the first new bank only", [](FakeFileSystem& files) { files.SetFreeBytes(2000); }, false,
       "tques.dat.new: cannot be written (the disk is full or cannot be written); nothing imported\n"},
      {"the first new bank not made", [](FakeFileSystem& files) { files.FailOpen("mques.dat.new", 5); }, false,
       "mques.dat.new: cannot be written (access denied); nothing imported\n"},
      {"the first new bank not reaching the disk", [](FakeFileSystem& files) { files.FailSync("mques.dat.new"); },
       false, "; nothing imported\n"},
      {"the second not reaching the disk", [](FakeFileSystem& files) { files.FailSync("tques.dat.new"); }, false,
       "; nothing imported\n"},
      {"the first not put in place", [](FakeFileSystem& files) { files.FailRename("mques.dat", 5); }, false,
       "mques.dat: cannot be replaced (access denied); nothing imported\n"},
      {"cut off between the two banks", [](FakeFileSystem& files) { files.FailRename("tques.dat", 5); }, true,
       "tques.dat: cannot be replaced (access denied); mques.dat holds its new questions: run the same import "
       "again to add the rest\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string multiple = files_.Get("mques.dat");
    const std::string true_false = files_.Get("tques.dat");
    c.fault(files_);
    const ToolRun run = Import();
    EXPECT_EQ(run.code, 1) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    // Stops the test before the subtraction below, which on a shorter report would wrap around and
    // make substr throw.
    ASSERT_GE(run.err.size(), std::strlen(c.err_end)) << c.name;
    EXPECT_EQ(run.err.substr(run.err.size() - std::strlen(c.err_end)), c.err_end) << c.name << ": " << run.err;
    EXPECT_FALSE(files_.Has("mques.dat.new") || files_.Has("tques.dat.new")) << c.name;
    // Size is enough to tell the two states apart, since the new bank has 5 records and the old
    // one 1.
    EXPECT_EQ(files_.Get("mques.dat").size() == multiple.size(), !c.multiple_changed) << c.name;
    EXPECT_TRUE(SameBytes(files_.Get("tques.dat"), true_false)) << c.name;

    // Run again, it adds what is missing, and nothing twice.
    files_.ClearFaults();
    const ToolRun again = Import();
    EXPECT_EQ(again.code, 0) << c.name << ": " << again.err;
    // After the cut-off between the banks, mques.dat has its four questions already and gains 0;
    // in the other cases it gains 4. Both ways end at 1 + 4 = 5 and 100 + 3 = 103.
    EXPECT_TRUE(StartsWith(again.out, c.multiple_changed ? "mques.dat: 0 questions added, 5 in all\n"
                                                         : "mques.dat: 4 questions added, 5 in all\n"))
        << c.name << ": " << again.out;
    EXPECT_EQ(Questions("mques.dat").size(), 5u) << c.name;
    EXPECT_EQ(Questions("tques.dat").size(), 103u) << c.name;
    EXPECT_FALSE(files_.Has("mques.dat.new") || files_.Has("tques.dat.new")) << c.name;
  }
}

TEST_F(ImportFaultTest, ANewBankLeftByAKilledImportIsRemoved) {
  // A kill while the second new bank was written; the first is in place.
  ASSERT_EQ(Import().code, 0);
  // The old mques.dat is put back beside a tques.dat that is complete, so the rerun adds 4 and 0.
  // SaveBanks writes no new file for a bank that gains nothing, hence the leftover can go only
  // through the removal Import does after loading each bank.
  files_.Put("mques.dat", Bank({kHeld}));
  files_.Put("tques.dat.new", "part of a bank");
  const ToolRun again = Import();
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(StartsWith(again.out,
                         "mques.dat: 4 questions added, 5 in all\ntques.dat: 0 questions added, 103 in all\n"))
      << again.out;
  EXPECT_FALSE(files_.Has("tques.dat.new"));
}

// A tmpfs of its own, the current directory while it lives; only the superuser can mount one.
class SmallDisk {
 public:
  // A constructor cannot return a failure, so each early return leaves mounted_ false, and the
  // test has to ask mounted() before it relies on the disk.
  SmallDisk() {
    if (geteuid() != 0) return;
    MakeHostDirectory("disk");
    if (mount("quizlord-test", "disk", "tmpfs", 0, "size=256k") != 0) return;
    mounted_ = chdir("disk") == 0;
  }
  ~SmallDisk() {
    if (!mounted_) return;
    // A file system cannot be unmounted while it is the current directory of a process. If the way
    // back fails, the tests after this one would run in the wrong place, so the program stops.
    if (chdir("..") != 0) std::abort();
    umount("disk");
  }
  bool mounted() const { return mounted_; }

  // Fills the disk, then frees `pages` pages of 4096 bytes again.
  void LeaveFree(int pages) {
    // O_TRUNC gives back what an earlier filler took, so a second call measures the free space
    // anew. A last, partial write is not counted in `size`, and the truncation cuts it off as
    // well.
    const int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'x');
    off_t size = 0;
    while (write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) size += 4096;
    // Fewer pages written than asked for would make the new length negative.
    ASSERT_GE(size, pages * 4096);
    ASSERT_EQ(ftruncate(fd, size - pages * 4096), 0);
    close(fd);
  }

 private:
  bool mounted_ = false;
};

TEST(BankToolTest, AnImportOnAFullDiskChangesNoBankAndLeavesNoTemporaryFile) {
  TempDir dir;
  // Declared after the TempDir so that it is destroyed first: the disk is unmounted before the
  // directory around it goes.
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (the superuser can)";
  // The new multiple-choice bank takes one page; the true/false one, of 103 records, six.
  WriteHostFile("mques.dat", Bank({kHeld}));
  WriteHostFile("tques.dat", Bank(TrueFalseRecords(100)));
  const std::string true_false = ReadHostFile("tques.dat");
  // The lock's file is there before the disk is filled, and the listing at the end counts on it.
  WriteHostFile("quizlord.lck", "");
  // With 3 pages free the first new bank takes one and the second, needing six, fails on the two
  // left, so the finished first file must be removed again. With 0 free the first already fails.
  for (int pages : {3, 0}) {
    disk.LeaveFree(pages);
    const ToolRun run = Tool({"import", kFixture.c_str()});
    EXPECT_EQ(run.code, 1) << pages;
    EXPECT_NE(run.err.find(".new: cannot be written (the disk is full or cannot be written); nothing imported\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), Bank({kHeld}))) << pages;
    EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), true_false)) << pages;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename());
    // The exact set of names shows more than a check for the two temporary files would: no source
    // file was made either.
    EXPECT_EQ(names, (std::set<std::string>{"filler", "mques.dat", "quizlord.lck", "tques.dat"})) << pages;
  }
}

// Imports killed at random moments: each bank is whole, the old one or the new one, and the same
// import run again finishes the import, both banks then holding every question once.
TEST(BankToolTest, AnImportKilledAtAnyMomentIsFinishedByARerun) {
  TempDir dir;
  std::vector<QuestionRecord> held;
  // Thousands of records make the loading and writing last longer, which gives the kills more
  // moments to fall into.
  for (int i = 0; i < 2000; ++i) {
    held.push_back(Record("Cat", ("Held " + std::to_string(i) + "?").c_str(), "a) 1  b) 2  c) 3  d) 4", "a"));
  }
  const std::string banks[2] = {Bank(held), Bank(TrueFalseRecords(2000))};
  auto start = [&banks] {
    WriteHostFile("mques.dat", banks[0]);
    WriteHostFile("tques.dat", banks[1]);
  };
  auto import = [] { return Tool({"import", kFixture.c_str()}).code; };

  // The banks an import makes, and how long it takes.
  start();
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(import(), 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
  // The outcome of an undisturbed import, for comparison with every later round. This works
  // because the helper's seed is fixed, so a rerun draws the same places for the right answers.
  const std::string imported[2] = {ReadHostFile("mques.dat"), ReadHostFile("tques.dat")};

  std::mt19937 random(20);
  // Delays run to twice the time measured, so that kills can fall anywhere from the start of the
  // child to after its end.
  std::uniform_int_distribution<long> delay_us(0, 2 * took.count());
  std::map<std::string, int> outcomes;  // how the kills fell, for the log
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    start();
    const int child = testing_support::StartChild(import);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    testing_support::KillChild(child);
    // The child must be gone before the banks are read, or it could still rename one between the
    // two reads.
    testing_support::WaitChild(child);
    std::string outcome;
    for (int b = 0; b < 2; ++b) {
      const std::string bank = ReadHostFile(kBankFiles[b]);
      // A bank must equal one of its two whole states; a mixture or a cut-off file matches
      // neither. The first bank is renamed before the second, so a kill between them shows as "new
      // old".
      ASSERT_TRUE(bank == banks[b] || bank == imported[b]) << kBankFiles[b] << " holds " << bank.size() << " bytes";
      outcome += bank == banks[b] ? "old " : "new ";
    }
    ++outcomes[outcome];
    // The rerun has to work from whatever the kill left, a temporary file included, and reach the
    // same bytes as the undisturbed import.
    ASSERT_EQ(import(), 0);
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), imported[0]));
    EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), imported[1]));
    EXPECT_FALSE(std::filesystem::exists("mques.dat.new") || std::filesystem::exists("tques.dat.new"));
  }
  for (const auto& [outcome, count] : outcomes) std::cout << "banks " << outcome << "after " << count << " kills\n";
}

}  // namespace
