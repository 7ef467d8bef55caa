// The review of submitted questions from the sysop menu: where each entry ends up, what the
// screen shows, and a review cut off or overlapped by a submission on another node.
#include "game/sysop/question_adder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/game_state.h"
#include "game/sysop/sysop_menu.h"
#include "platform/dos_file.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::FileExists;
using testing_support::MakeQuestion;
using testing_support::PlayTest;
using testing_support::ProgramEnded;
using testing_support::ReadHostFile;
using testing_support::ScreenSnapshot;
using testing_support::TrimRight;
using testing_support::WriteHostFile;
using testing_support::WriteQuestionBank;

struct Entry {
  std::string category, question, clues, answer;
  std::string Text() const {
    return category + "\r\n" + question + "\r\n" + clues + "\r\n" + answer + "\r\n--------------------\r\n";
  }
  QuestionRecord Record() const { return MakeQuestion(category, question, clues, answer); }
};

const Entry kFirst{"History", std::string(57, 'x') + " long enough?", "a) 1 b) 2 c) 3 d) 4", "a"};
const Entry kSecond{"Science", "Short?", "a) b) c) d)", "b"};
const Entry kThird{"Sports", "Third?", "a) b) c) d)", "c"};
const Entry kNoQuestion{"Empty", "", "a) b) c) d)", "d"};

std::string Entries(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += e.Text();
  return text;
}

std::string RecordBytes(const QuestionRecord& record) {
  std::uint8_t bytes[kQuestionRecordSize];
  EncodeQuestionRecord(record, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kQuestionRecordSize);
}

class QuestionAdderTest : public PlayTest {
 protected:
  QuestionAdderTest() {
    Game().IsSysop = true;
    std::vector<QuestionRecord> bank;
    for (int i = 0; i < 40; ++i) bank.push_back(MakeQuestion("Old", "Old question " + std::to_string(i), "a) b) c) d)", "a"));
    WriteQuestionBank("mques.dat", bank);
    bank_before_ = ReadHostFile("mques.dat");
  }

  // A of the sysop menu, M, the review's keys, then Q out of the menu; true when the program
  // ended inside.
  bool Review(const std::string& keys) {
    keyboard.Type("am" + keys + "q");
    try {
      SysopMenu();
    } catch (const ProgramEnded&) {
      return true;
    }
    EXPECT_EQ(keyboard.pending(), 0u);
    return false;
  }

  // The screen at the review's `n`-th key (from 0).
  const ScreenSnapshot& AtReviewKey(std::size_t n) const { return keyboard.screens.at(2 + n); }

  std::string BankAdded() const { return ReadHostFile("mques.dat").substr(bank_before_.size()); }

  std::string bank_before_;
};

TEST_F(QuestionAdderTest, NextAddKillYes) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond, kThird}));
  Review("nakY");
  EXPECT_EQ(ReadHostFile("mques.txt"), kFirst.Text());
  EXPECT_EQ(ReadHostFile("mques.dat").substr(0, bank_before_.size()), bank_before_);
  EXPECT_EQ(BankAdded(), RecordBytes(kSecond.Record()));  // record 40
  EXPECT_FALSE(FileExists("ques.tmp"));
  // The review ended after the third entry: the next key went to the sysop menu.
  EXPECT_EQ(keyboard.screens.back().At(26, 3, 15), "Sysop Functions");

  const auto& first = AtReviewKey(0);
  EXPECT_EQ(first.At(5, 6, 20), "History             ");
  EXPECT_EQ(first.At(5, 9, 70), kFirst.question);
  EXPECT_EQ(first.At(5, 12, 19), kFirst.clues);
  EXPECT_EQ(first.At(5, 15, 1), "a");
  EXPECT_EQ(first.Foreground(5, 9), 14);
  EXPECT_EQ(first.Background(5, 9), 0);
  // The shorter second question leaves nothing of the first behind.
  EXPECT_EQ(AtReviewKey(1).At(5, 9, 70), "Short?" + std::string(64, ' '));

  const auto& confirm = AtReviewKey(3);
  EXPECT_EQ(confirm.At(16, 22, 50), "Really want to DELETE this question?  Yes  or  No ");
  EXPECT_EQ(TrimRight(confirm.Row(21)), "");
}

TEST_F(QuestionAdderTest, TheAdderScreen) {
  WriteHostFile("mques.txt", Entries({kSecond}));
  Review("q");
  const auto& screen = AtReviewKey(0);
  EXPECT_EQ(screen.At(5, 5, 8), "Category");
  EXPECT_EQ(screen.Foreground(5, 5), 15);
  EXPECT_EQ(screen.Background(5, 5), 4);
  EXPECT_EQ(screen.At(39, 4, 23), "Quizlord Question Adder");
  EXPECT_EQ(screen.Background(38, 4), 3);
  EXPECT_EQ(screen.At(47, 6, 12), "version 2.00");
  EXPECT_EQ(screen.Foreground(47, 6), 12);
  EXPECT_EQ(screen.Foreground(55, 6), 10);
  for (auto [row, label] : {std::pair{8, "Question"}, std::pair{11, "Possible Answers"}, std::pair{14, "Answer"}}) {
    EXPECT_EQ(screen.At(5, row, static_cast<int>(std::string(label).size())), label) << row;
    EXPECT_EQ(screen.Background(5, row), 4) << row;
  }
  EXPECT_EQ(screen.At(1, 3, 1), "┌");
  EXPECT_EQ(screen.At(28, 7, 1), "└");
  EXPECT_EQ(screen.At(79, 7, 1), "┐");
  EXPECT_EQ(screen.At(79, 12, 1), "│");
  EXPECT_EQ(screen.At(1, 17, 1), "└");
  EXPECT_EQ(screen.At(79, 17, 1), "┘");
  EXPECT_EQ(screen.At(15, 19, 14), "N ext Question");
  EXPECT_EQ(screen.At(50, 19, 13), "A dd Question");
  EXPECT_EQ(screen.At(50, 20, 14), "K ill Question");
  EXPECT_EQ(screen.At(37, 21, 5), "Q uit");
  EXPECT_EQ(screen.Foreground(15, 19), 12);
  EXPECT_EQ(screen.Foreground(17, 19), 11);
}

struct ReviewCase {
  const char* name;
  std::vector<Entry> entries;
  const char* keys;
  std::vector<Entry> kept;
  std::vector<Entry> added;
};

class ReviewTest : public QuestionAdderTest, public ::testing::WithParamInterface<ReviewCase> {};

TEST_P(ReviewTest, EachEntryEndsInTheBankInTheFileOrNowhere) {
  const ReviewCase& c = GetParam();
  WriteHostFile("mques.txt", Entries(c.entries));
  Review(c.keys);
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries(c.kept));
  std::string added;
  for (const Entry& e : c.added) added += RecordBytes(e.Record());
  EXPECT_EQ(BankAdded(), added);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReviewTest,
    ::testing::Values(
        ReviewCase{"QuitOnTheFirstKeepsAllInOrder", {kFirst, kSecond, kThird}, "q", {kFirst, kSecond, kThird}, {}},
        ReviewCase{"DeclinedKillKeepsTheEntryOnScreen", {kFirst, kSecond, kThird}, "nknan", {kFirst, kThird}, {kSecond}},
        ReviewCase{"DeclinedKillOnTheLastEndsAndKeeps", {kFirst, kSecond}, "akx", {kSecond}, {kFirst}},
        ReviewCase{"UnknownKeysShowTheSameEntryAgain", {kFirst, kSecond}, "x?a#a", {}, {kFirst, kSecond}},
        ReviewCase{"AnEmptyQuestionIsKeptByNext", {kNoQuestion, kSecond}, "na", {kNoQuestion}, {kSecond}},
        ReviewCase{"AnEmptyQuestionIsDroppedByAdd", {kNoQuestion, kSecond}, "aa", {}, {kSecond}},
        ReviewCase{"AnEmptyQuestionIsDroppedByKill", {kNoQuestion, kSecond}, "kyn", {kSecond}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuestionAdderTest, AnEmptyQuestionShowsTheNoMoreScreen) {
  WriteHostFile("mques.txt", Entries({kNoQuestion, kSecond}));
  Review("nq");
  EXPECT_EQ(AtReviewKey(0).At(5, 9, 25), "No More Questions to Add!");
  EXPECT_EQ(TrimRight(AtReviewKey(0).At(5, 6, 20)), "");
  EXPECT_EQ(TrimRight(AtReviewKey(0).At(5, 12, 70)), "");
}

TEST_F(QuestionAdderTest, AMissingFileIsCreatedAndASecondReviewShowsNoOldQuestion) {
  // The first review: the missing file is created, any key ends it, nothing is written.
  Review("x");
  EXPECT_EQ(AtReviewKey(0).At(5, 9, 25), "No More Questions to Add!");
  EXPECT_EQ(ReadHostFile("mques.txt"), "");
  EXPECT_EQ(BankAdded(), "");

  // A review that adds the one entry, then another review in the same run, with E keeping the
  // kind chosen last.
  WriteHostFile("mques.txt", Entries({kSecond}));
  keyboard.screens.clear();
  keyboard.Type("ama" "aEn" "q");
  SysopMenu();
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(keyboard.screens.at(2).At(5, 9, 6), "Short?");
  EXPECT_EQ(keyboard.screens.at(5).At(5, 9, 25), "No More Questions to Add!");
  EXPECT_EQ(ReadHostFile("mques.txt"), "");
  EXPECT_EQ(BankAdded(), RecordBytes(kSecond.Record()));
}

TEST_F(QuestionAdderTest, AMissingBankIsCreated) {
  WriteHostFile("tques.txt", Entries({kThird}));
  keyboard.Type("ata" "q");
  SysopMenu();
  EXPECT_EQ(ReadHostFile("tques.dat"), RecordBytes(kThird.Record()));
}

TEST_F(QuestionAdderTest, ABankEndingInAPartialRecordGrowsByWholeRecords) {
  WriteHostFile("mques.dat", bank_before_ + std::string(100, '\x7f'));
  WriteHostFile("mques.txt", Entries({kSecond}));
  Review("a");
  EXPECT_EQ(ReadHostFile("mques.dat"), bank_before_ + RecordBytes(kSecond.Record()));
}

TEST_F(QuestionAdderTest, ASessionEndedDuringTheReviewLeavesTheSubmittedFileWhole) {
  const std::string submitted = Entries({kFirst, kSecond, kThird});
  WriteHostFile("mques.txt", submitted);
  // N, A, then no more keys: the inactivity limit ends the session at the third entry.
  keyboard.Type("amna");
  try {
    SysopMenu();
    ADD_FAILURE() << "the session did not end";
  } catch (const ProgramEnded&) {
  }
  EXPECT_EQ(ReadHostFile("mques.txt"), submitted);
  EXPECT_EQ(ReadHostFile("mques.dat").size() % kQuestionRecordSize, 0u);
}

// A keyboard that, at one key read, appends an entry to the file as another node's player would.
class AppendingKeyboard : public testing_support::ScreenKeyboard {
 public:
  std::uint8_t ReadKey() override {
    if (++reads == append_at) {
      platform::TextFile file;
      EXPECT_EQ(file.Append("mques.txt"), platform::kDosOk);
      for (const std::string& line : {kThird.category, kThird.question, kThird.clues, kThird.answer,
                                      std::string("--------------------")}) {
        EXPECT_EQ(file.WriteLine(line), platform::kDosOk);
      }
      EXPECT_EQ(file.Close(), platform::kDosOk);
    }
    return ScreenKeyboard::ReadKey();
  }
  int reads = 0;
  int append_at = 0;
};

TEST_F(QuestionAdderTest, AQuestionSubmittedDuringTheReviewIsKept) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond}));
  AppendingKeyboard appending;
  appending.append_at = 3;  // at the first review key
  appending.Type("amqq");
  SysopMenu();
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries({kFirst, kSecond, kThird}));
}

}  // namespace
