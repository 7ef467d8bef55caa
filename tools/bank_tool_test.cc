#include "tools/bank_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/question_bank.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadHostFile;
using testing_support::TempDir;
using testing_support::WriteHostFile;

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

ToolRun Tool(std::vector<const char*> args) {
  args.insert(args.begin(), "quizlord-bank");
  std::ostringstream out;
  std::ostringstream err;
  const int code = RunBankTool(static_cast<int>(args.size()), args.data(), 7, out, err);
  return {code, out.str(), err.str()};
}

std::string Bank(const std::vector<QuestionRecord>& records) {
  std::string bytes(records.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodeQuestionRecord(records[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  return bytes;
}

QuestionRecord Record(const char* category, const char* question, const char* clues, const char* answer) {
  QuestionRecord record;
  record.Category = category;
  record.Question = question;
  record.Clues = clues;
  record.Answer = answer;
  return record;
}

const QuestionRecord kHeld = Record("Cuisine", "Which dish is a cr\x8Ame br\x96l\x82\x65?",
                                    "a) Dessert  b) Soup  c) Bread  d) Fish", "a");
const std::string kFixture = std::string(QUIZLORD_SOURCE_DIR) + "/tools/testdata/trivia.json";

TEST(BankToolTest, ListShowsABankAsUtf8AndRefusesWhatIsNoBank) {
  TempDir dir;
  const std::string bank = Bank({kHeld, Record("Cat", "Q?", "T  or  F", "T")});
  std::string long_field = bank;
  long_field[kQuestionRecordSize + 21] = 71;  // the second question's length byte
  struct Case {
    const char* name;
    std::string contents;
    int code;
    std::string err;
  };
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

TEST(BankToolTest, ImportAppendsToTheGamesBanksAndSaysWhatItSkipped) {
  TempDir dir;
  // The game finds its files whatever their letter case; so does the import.
  WriteHostFile("MQUES.DAT", Bank({kHeld}));
  const ToolRun run = Tool({"import", kFixture.c_str()});
  EXPECT_EQ(run.code, 0) << run.err;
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
  EXPECT_FALSE(std::filesystem::exists("mques.dat"));

  const std::string multiple = ReadHostFile("MQUES.DAT");
  ASSERT_EQ(multiple.size(), 5 * kQuestionRecordSize);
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
  EXPECT_EQ(again.out,
            "mques.dat: 0 questions added, 5 in all\n"
            "tques.dat: 0 questions added, 3 in all\n"
            "10 entries skipped:\n"
            "  1  a character that code page 437 cannot store\n"
            "  1  the question is longer than 70 characters\n"
            "  8  the question is in the bank already\n");
  EXPECT_EQ(ReadHostFile("MQUES.DAT"), multiple);
  EXPECT_EQ(ReadHostFile("tques.dat"), true_false);
}

TEST(BankToolTest, ImportIntoNamedBanks) {
  TempDir dir;
  const ToolRun run = Tool({"import", "-t", "tf.dat", "-m", "mc.dat", kFixture.c_str()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(ReadHostFile("mc.dat").size(), 4 * kQuestionRecordSize);
  EXPECT_EQ(ReadHostFile("tf.dat").size(), 3 * kQuestionRecordSize);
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
  const Case cases[] = {
      {"a bank with a partial record", Bank({kHeld}) + "xyz", "", "mques.dat: ends in a partial record of 3 bytes"},
      {"a file that is not JSON", Bank({kHeld}), "{\"results\": [", "in.json: not JSON; nothing imported"},
      {"no results", Bank({kHeld}), "{\"response_code\": 5}", "in.json: no \"results\" array; nothing imported"},
      {"no file", Bank({kHeld}), "<none>", "in.json: cannot be read; nothing imported"},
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
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(ReadHostFile("mques.dat"), c.multiple) << c.name;
    EXPECT_EQ(ReadHostFile("tques.dat"), true_false) << c.name;
  }
}

}  // namespace
