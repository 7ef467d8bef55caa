// The review of submitted questions from the sysop menu: where each entry ends up, what the
// screen shows, and a review cut off or overlapped by a submission on another node.
#include "game/sysop/question_adder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/play/question_submission.h"
#include "game/session/game_state.h"
#include "game/sysop/sysop_menu.h"
#include "platform/files/dos_file.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/game_directory.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/same_bytes.h"

namespace {

using testing_support::FileExists;
using testing_support::MakeQuestion;
using testing_support::PlayTest;
using testing_support::ProgramEnded;
using testing_support::ReadHostFile;
using testing_support::SameBytes;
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
  EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat").substr(0, bank_before_.size()), bank_before_));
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
  EXPECT_TRUE(testing_support::ScreenMatches(AtReviewKey(0).video, "game/sysop/testdata/question_adder.screen"));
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
  EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), RecordBytes(kThird.Record())));
}

TEST_F(QuestionAdderTest, ABankEndingInAPartialRecordGrowsByWholeRecords) {
  WriteHostFile("mques.dat", bank_before_ + std::string(100, '\x7f'));
  WriteHostFile("mques.txt", Entries({kSecond}));
  Review("a");
  EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), bank_before_ + RecordBytes(kSecond.Record())));
}

TEST_F(QuestionAdderTest, ASessionEndedDuringTheReviewKeepsWhatWasDecided) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond, kThird}));
  // N, A, then no more keys: the inactivity limit ends the session at the third entry.
  keyboard.Type("amna");
  try {
    SysopMenu();
    ADD_FAILURE() << "the session did not end";
  } catch (const ProgramEnded&) {
  }
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries({kFirst, kThird}));
  EXPECT_EQ(BankAdded(), RecordBytes(kSecond.Record()));
  EXPECT_FALSE(FileExists("ques.tmp"));
  EXPECT_FALSE(FileExists("ques.add"));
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

// A keyboard that runs a test's action at given key reads (counted from 1), before the key.
class HookKeyboard : public testing_support::ScreenKeyboard {
 public:
  std::uint8_t ReadKey() override {
    auto hook = at.find(++reads);
    if (hook != at.end()) hook->second();
    return ScreenKeyboard::ReadKey();
  }
  int reads = 0;
  std::map<int, std::function<void()>> at;
};

// Reads what `fd` sends until `byte` came; false when it closed first.
bool AwaitByte(int fd, char byte) {
  char got = 0;
  while (read(fd, &got, 1) == 1) {
    if (got == byte) return true;
  }
  return false;
}

// `quizlord-bank import` as it reaches the review: a new bank, the old records and one more,
// renamed over the old one (under the lock, as the tool holds it).
void ImportOneQuestion(const Entry& imported) {
  const std::string old_bank = ReadHostFile("mques.dat");
  WriteHostFile("mques.dat.new", old_bank + RecordBytes(imported.Record()));
  ASSERT_EQ(std::rename("mques.dat.new", "mques.dat"), 0);
}

const Entry kImported{"Imported", "Imported question?", "a) b) c) d)", "c"};

TEST_F(QuestionAdderTest, EntriesAcceptedAfterAnImportReachTheNewBank) {
  const std::string imported = RecordBytes(kImported.Record());
  const std::string first = RecordBytes(kFirst.Record());
  const std::string second = RecordBytes(kSecond.Record());
  const struct {
    int key;  // the key read before which the import runs
    std::string bank;
  } cases[] = {
      {3, bank_before_ + imported + first + second},  // the sysop at the first entry
      {4, bank_before_ + first + imported + second},  // between the two A
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("import before key " + std::to_string(c.key));
    WriteHostFile("mques.dat", bank_before_);
    WriteHostFile("mques.txt", Entries({kFirst, kSecond}));
    HookKeyboard hooked;
    hooked.at[c.key] = [] { ImportOneQuestion(kImported); };
    hooked.Type("am" "aa" "q");
    SysopMenu();
    EXPECT_EQ(hooked.pending(), 0u);
    EXPECT_TRUE(SameBytes(ReadHostFile("mques.dat"), c.bank));
    EXPECT_EQ(ReadHostFile("mques.txt"), "");
  }
}

const Entry kTrue1{"Nature", "The sky is blue?", "T or F", "T"};
const Entry kTrue2{"Nature", "Fish can fly?", "T or F", "F"};
const Entry kTrue3{"Nature", "Snow is cold?", "T or F", "T"};

// The sysop at another node, as a child process: `keys` from the sysop menu on; before its
// `pause_at`-th key read it tells the parent 'R' and waits for a byte. Ends with 0 when its
// menu returned, with 1 when `expect_on_screen` (if any) was never on screen at (5, 9).
int OtherNode(const std::string& keys, int pause_at, int to_parent, int from_parent,
              const std::string& expect_on_screen = "") {
  HookKeyboard other;
  other.at[pause_at] = [to_parent, from_parent] {
    char byte = 'R';
    if (write(to_parent, &byte, 1) != 1 || read(from_parent, &byte, 1) != 1) _exit(3);
  };
  other.Type(keys);
  SysopMenu();
  if (other.pending() != 0) return 2;
  if (expect_on_screen.empty()) return 0;
  for (const ScreenSnapshot& screen : other.screens) {
    if (screen.At(5, 9, static_cast<int>(expect_on_screen.size())) == expect_on_screen) return 0;
  }
  return 1;
}

TEST_F(QuestionAdderTest, TwoReviewsOfDifferentKindsAtOnceLoseAndMixNothing) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond, kThird}));
  WriteHostFile("tques.txt", Entries({kTrue1, kTrue2, kTrue3}));
  // M here: N, A, N. T at the other node starts before the A on the second M entry, decides N
  // and A there, then waits at its third entry until the M review's last key, and ends with K, Y.
  HookKeyboard hooked;
  int to_parent[2], to_child[2];
  int child = -1;
  int other = -1;
  hooked.at[4] = [&] {
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    child = testing_support::StartChild([&] { return OtherNode("at" "na" "ky" "q", 5, to_parent[1], to_child[0]); });
    close(to_parent[1]);
    close(to_child[0]);
    ASSERT_TRUE(AwaitByte(to_parent[0], 'R')) << "the other node ended early";
  };
  hooked.at[5] = [&] {
    char go = 'G';
    ASSERT_EQ(write(to_child[1], &go, 1), 1);
    other = testing_support::WaitChild(child);
    close(to_parent[0]);
    close(to_child[1]);
  };
  hooked.Type("am" "nan" "q");
  SysopMenu();
  EXPECT_EQ(hooked.pending(), 0u);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries({kFirst, kThird}));
  EXPECT_EQ(BankAdded(), RecordBytes(kSecond.Record()));
  EXPECT_EQ(ReadHostFile("tques.txt"), Entries({kTrue1}));
  EXPECT_TRUE(SameBytes(ReadHostFile("tques.dat"), RecordBytes(kTrue2.Record())));
  EXPECT_FALSE(FileExists("ques.tmp"));
}

TEST_F(QuestionAdderTest, ASecondReviewOfTheSameKindIsRefusedWhileOneRuns) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond, kThird}));
  // The other node asks for the M review while this one shows the second entry: it is told,
  // its next key ends it, and it leaves the menu. Had it been let in, its A would have added the
  // entry it was shown.
  HookKeyboard hooked;
  int other = -1;
  std::string files_before;
  std::string files_after;
  hooked.at[4] = [&] {
    files_before = testing_support::DirectorySnapshot();
    int child = testing_support::StartChild([] {
      return OtherNode("am" "a" "q", 0, -1, -1, "Already being reviewed at another node, try again later!");
    });
    other = testing_support::WaitChild(child);
    files_after = testing_support::DirectorySnapshot();
  };
  hooked.Type("am" "nak" "y" "q");
  SysopMenu();
  EXPECT_EQ(hooked.pending(), 0u);
  EXPECT_EQ(other, 0) << "the second review was not refused";
  EXPECT_EQ(files_after, files_before) << "the refused review changed the files";
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries({kFirst}));
  EXPECT_EQ(BankAdded(), RecordBytes(kSecond.Record()));
  EXPECT_FALSE(FileExists("ques.tmp"));

  // Once the review has ended, the same kind may be reviewed again.
  hooked.Type("am" "a" "q");
  SysopMenu();
  EXPECT_EQ(ReadHostFile("mques.txt"), "");
  EXPECT_EQ(BankAdded(), RecordBytes(kSecond.Record()) + RecordBytes(kFirst.Record()));
}

// Counts of `record` among the bank's records after the first `skip` bytes.
int CountRecord(const std::string& bank, std::size_t skip, const std::string& record) {
  int count = 0;
  for (std::size_t at = skip; at + kQuestionRecordSize <= bank.size(); at += kQuestionRecordSize) {
    if (bank.compare(at, kQuestionRecordSize, record) == 0) ++count;
  }
  return count;
}

// Counts of the entry's five lines among the file's entries.
int CountEntry(const std::string& file, const Entry& entry) {
  int count = 0;
  const std::string text = entry.Text();
  for (std::size_t at = 0; (at = file.find(text, at)) != std::string::npos; at += text.size()) {
    if (at == 0 || (at >= 22 && file.compare(at - 22, 22, "--------------------\r\n") == 0)) ++count;
  }
  return count;
}

TEST_F(QuestionAdderTest, AKillAfterAnAddLeavesTheEntryInTheBankOnly) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond, kThird}));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  int child = testing_support::StartChild([&ready] {
    HookKeyboard node;
    node.at[4] = [&ready] {  // the second entry's key: the first one's A is done
      char byte = 'R';
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      for (;;) pause();
    };
    node.Type("am" "a" "n");
    SysopMenu();
    return 0;
  });
  close(ready[1]);
  ASSERT_TRUE(AwaitByte(ready[0], 'R'));
  close(ready[0]);
  testing_support::KillChild(child);
  ASSERT_EQ(testing_support::WaitChild(child), 128 + 9);
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries({kSecond, kThird}));
  EXPECT_EQ(BankAdded(), RecordBytes(kFirst.Record()));

  // A later review does not offer it again.
  Review("q");
  EXPECT_EQ(AtReviewKey(0).At(5, 9, 6), "Short?");
  EXPECT_EQ(ReadHostFile("mques.txt"), Entries({kSecond, kThird}));
  EXPECT_EQ(BankAdded(), RecordBytes(kFirst.Record()));
}

// Reviews with A, N and K decisions killed at random moments, each from the same start: once the
// next review has begun, every entry is in the bank once or still waits, never both, never
// lost; only a killed entry may be gone, and the order of both files is kept.
TEST_F(QuestionAdderTest, AReviewKilledAtRandomMomentsLosesAndDoublesNoEntry) {
  enum Decision { kAdd, kKeep, kKill };
  const Decision kPattern[] = {kAdd, kKeep, kKill, kAdd, kAdd, kKill, kKeep, kAdd};
  std::vector<Entry> entries;
  std::vector<Decision> decisions;
  std::string keys = "am";
  for (int i = 0; i < 12; ++i) {
    entries.push_back({"Kill", "Kill question " + std::to_string(i) + "?", "a) b) c) d)", "a"});
    decisions.push_back(kPattern[i % 8]);
    keys += decisions.back() == kAdd ? "a" : decisions.back() == kKeep ? "n" : "ky";
  }
  keys += "q";
  const std::string submitted = Entries(entries);
  // A child process reviews; it says when its review begins, so that the kill falls inside it.
  int started[2] = {-1, -1};
  auto start_review = [&] {
    EXPECT_EQ(pipe(started), 0);
    int child = testing_support::StartChild([&keys, &started] {
      testing_support::ScreenKeyboard node;
      node.Type(keys);
      char byte = 'R';
      if (write(started[1], &byte, 1) != 1) return 3;
      SysopMenu();
      return node.pending() == 0 ? 0 : 1;
    });
    close(started[1]);
    EXPECT_TRUE(AwaitByte(started[0], 'R'));
    close(started[0]);
    return child;
  };

  // The whole review, for its length: the shortest of three.
  std::chrono::microseconds length = std::chrono::hours(1);
  for (int run = 0; run < 3; ++run) {
    WriteHostFile("mques.txt", submitted);
    WriteHostFile("mques.dat", bank_before_);
    const int child = start_review();
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(testing_support::WaitChild(child), 0);
    length = std::min(length, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun));
  }

  std::mt19937 random(20261225);
  std::uniform_int_distribution<std::int64_t> delay_us(0, length.count());
  // Rounds go on until 100 kills have fallen inside a review: a loaded machine stretches or
  // shortens the review against the measured length, which must not change the verdict.
  constexpr int kKillsInside = 100;
  int cut_off = 0;
  for (int round = 0; cut_off < kKillsInside && round < 20 * kKillsInside; ++round) {
    WriteHostFile("mques.txt", submitted);
    WriteHostFile("mques.dat", bank_before_);
    const std::int64_t delay = delay_us(random);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " us");
    const int child = start_review();
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    testing_support::KillChild(child);
    if (testing_support::WaitChild(child) == 128 + 9) ++cut_off;

    keyboard.screens.clear();
    Review("q");
    const std::string file = ReadHostFile("mques.txt");
    const std::string bank = ReadHostFile("mques.dat");
    ASSERT_TRUE(SameBytes(bank.substr(0, bank_before_.size()), bank_before_));
    ASSERT_EQ(bank.size() % kQuestionRecordSize, 0u);
    std::string expected_file, expected_bank;  // in order, what the two files may hold
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const int in_file = CountEntry(file, entries[i]);
      const int in_bank = CountRecord(bank, bank_before_.size(), RecordBytes(entries[i].Record()));
      SCOPED_TRACE(entries[i].question);
      ASSERT_LE(in_file + in_bank, 1) << "in both, or twice";
      if (decisions[i] != kKill) {
        ASSERT_EQ(in_file + in_bank, 1) << "lost";
      }
      if (decisions[i] != kAdd) {
        ASSERT_EQ(in_bank, 0);
      }
      if (in_file) expected_file += entries[i].Text();
      if (in_bank) expected_bank += RecordBytes(entries[i].Record());
    }
    ASSERT_EQ(file, expected_file);
    ASSERT_TRUE(SameBytes(bank, bank_before_ + expected_bank));
    ASSERT_FALSE(FileExists("ques.add"));
  }
  EXPECT_EQ(cut_off, kKillsInside) << "kills that fell inside the review";
}

// A review of A, K then Y, and N cut off at each of its writes, syncs and renames in turn (the
// program ends there, as at a crash): once the next review has begun, the added entry is in the
// bank once or still waits, the killed one is gone or waits, and the kept one waits.
TEST_F(QuestionAdderTest, AReviewCutOffAtAnyWriteSyncOrRenameLosesAndDoublesNothing) {
  WriteHostFile("mques.txt", Entries({kFirst, kSecond, kThird}));
  auto run = [] {
    testing_support::ScreenKeyboard node;
    node.Type("am" "a" "ky" "n" "q");
    return testing_support::ExitCodeOf([] { SysopMenu(); });
  };
  int checked = 0;
  auto check = [&](testing_support::FakeFileSystem& files, const std::string& fault, int code) {
    SCOPED_TRACE(fault);
    ++checked;
    files.ClearFaults();
    {
      testing_support::ScreenKeyboard next;
      next.Type("am" "q" "q");
      SysopMenu();
    }
    const std::string file = files.Get("mques.txt");
    const std::string bank = files.Get("mques.dat");
    ASSERT_TRUE(SameBytes(bank.substr(0, bank_before_.size()), bank_before_));
    const int first = CountEntry(file, kFirst) + CountRecord(bank, bank_before_.size(), RecordBytes(kFirst.Record()));
    EXPECT_EQ(first, 1) << "the added entry";
    EXPECT_EQ(CountRecord(bank, bank_before_.size(), RecordBytes(kSecond.Record())), 0);
    EXPECT_LE(CountEntry(file, kSecond), 1);
    EXPECT_EQ(CountEntry(file, kThird), 1);
    EXPECT_EQ(bank.size() % kQuestionRecordSize, 0u);
    EXPECT_FALSE(files.Has("ques.add"));
    if (code == -1) {
      EXPECT_EQ(file, Entries({kThird}));  // the fault did not end the review
    }
  };
  auto prepare = [](testing_support::FakeFileSystem& files) { files.CopyFromHost("."); };
  const int writes = testing_support::ForEachFailingWrite(
      prepare, run, [&](testing_support::FakeFileSystem& files, int n, int code) {
        check(files, "write " + std::to_string(n), code);
      });
  EXPECT_GE(writes, 4);
  for (const char* path : {"ques.tmp", "quesadd.tmp", "mques.dat"}) {
    testing_support::FakeFileSystem files;
    prepare(files);
    files.FailSync(path);
    check(files, std::string("sync of ") + path, run());
  }
  for (const char* path : {"ques.add", "mques.txt"}) {
    testing_support::FakeFileSystem files;
    prepare(files);
    files.FailRename(path, platform::kDosAccessDenied);
    check(files, std::string("rename to ") + path, run());
  }
  EXPECT_EQ(checked, writes + 5);
}

// A review's A on a disk without room for one of its files: the review ends naming the file and
// that the disk is full, keeps no half-written file (nor a part of a record in the bank), and
// the next review, with room again, finishes the decision: the entry once, in the bank or still
// waiting. The same when the room runs out again while that next review finishes it: a kept file
// that was there is emptied, not removed, since while the journal is there it says that the
// entry still waits in the submitted file.
TEST_F(QuestionAdderTest, AReviewOnAFullDiskLeavesNoHalfWrittenFileAndIsFinishedLater) {
  const std::string waiting = Entries({kFirst, kSecond, kThird});
  WriteHostFile("mques.txt", waiting);
  const std::int64_t kept = static_cast<std::int64_t>(Entries({kSecond, kThird}).size());
  const std::int64_t journal = static_cast<std::int64_t>(("0\r\n40\r\n0\r\n" + kFirst.Text()).size());
  const struct {
    std::int64_t room;
    const char* file;  // the one that did not fit
  } cases[] = {
      {0, "ques.tmp"},
      {kept / 2, "ques.tmp"},
      {kept + journal / 2, "quesadd.tmp"},
      {kept + journal + 100, "mques.dat"},  // the journal in place, not the bank's new record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    testing_support::FakeFileSystem files;
    files.CopyFromHost(".");
    files.SetFreeBytes(c.room);
    EXPECT_TRUE(Review("a"));
    const std::string screen = testing_support::ScreenText();
    EXPECT_NE(screen.find(std::string("\n\u25A0 ") + c.file + " could not be written: the disk is full."),
              std::string::npos)
        << screen;
    EXPECT_EQ(files.Get("mques.txt"), waiting);
    EXPECT_EQ(files.Get("mques.dat"), bank_before_);
    // What stays was written whole: the kept file (the next decision writes it again).
    EXPECT_FALSE(files.Has("quesadd.tmp"));
    if (files.Has("ques.tmp")) {
      EXPECT_EQ(files.Get("ques.tmp"), Entries({kSecond, kThird}));
    }
    // The next reviews: one on a disk still full, one with room again.
    for (std::int64_t room : {std::int64_t{0}, std::int64_t{-1}}) {
      while (keyboard.pending() > 0) keyboard.ReadKey();
      files.SetFreeBytes(room);
      keyboard.Type("am" "q" "q");
      testing_support::ExitCodeOf([] { SysopMenu(); });
    }
    const std::string file = files.Get("mques.txt");
    const std::string bank = files.Get("mques.dat");
    EXPECT_EQ(CountEntry(file, kFirst) + CountRecord(bank, bank_before_.size(), RecordBytes(kFirst.Record())), 1);
    EXPECT_EQ(bank.size() % kQuestionRecordSize, 0u);
    EXPECT_FALSE(files.Has("ques.add"));
  }
}

// A caller's submission on another node while the sysop reviews the same kind, again and again:
// every entry submitted is in the bank once or still waiting.
TEST_F(QuestionAdderTest, SubmissionsDuringReviewsOfTheSameKindAreNeverLost) {
  constexpr int kSubmissions = 150;
  constexpr int kBatch = 30;  // submissions between two reviews that the caller waits for
  WriteHostFile("mques.txt", "");
  // The caller waits for a finished review after each batch, so that the reviews meet the
  // submissions however fast either runs on a busy machine.
  int reviewed[2];
  ASSERT_EQ(pipe(reviewed), 0);
  int child = testing_support::StartChild([&reviewed] {
    close(reviewed[1]);
    testing_support::ScreenKeyboard caller;
    for (int i = 0; i < kSubmissions; ++i) {
      caller.Type("m" "Race\r" "Submitted question " + std::to_string(i) + "?\r" "a) b) c) d)\r" "a\r" " ");
      SubmitQuestion();
      char byte;
      if ((i + 1) % kBatch == 0 && read(reviewed[0], &byte, 1) != 1) return 2;
    }
    return caller.pending() == 0 ? 0 : 1;
  });
  // The read end stays open here too, so that a review's note after the caller has ended writes
  // to a pipe that still has a reader.

  // The sysop's keys come round in a fixed cycle of A and N; any key ends the no-more screen.
  class CyclingKeyboard : public testing_support::FakeKeyboard {
   public:
    bool KeyPressed() override { return true; }
    std::uint8_t ReadKey() override { return static_cast<std::uint8_t>("aanan"[next++ % 5]); }
    int next = 0;
  } sysop;
  int reviews = 0;
  int code = -1;
  for (;;) {
    RunQuestionAdder(QuestionKind::kMultipleChoice);
    ++reviews;
    ASSERT_EQ(write(reviewed[1], "r", 1), 1);
    int status = 0;
    const int done = waitpid(child, &status, WNOHANG);
    ASSERT_GE(done, 0);
    if (done == child) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
  }
  close(reviewed[0]);
  close(reviewed[1]);
  ASSERT_EQ(code, 0);
  RunQuestionAdder(QuestionKind::kMultipleChoice);

  const std::string file = ReadHostFile("mques.txt");
  const std::string bank = ReadHostFile("mques.dat");
  int added = 0;
  for (int i = 0; i < kSubmissions; ++i) {
    const Entry entry{"Race", "Submitted question " + std::to_string(i) + "?", "a) b) c) d)", "a"};
    const int in_bank = CountRecord(bank, bank_before_.size(), RecordBytes(entry.Record()));
    EXPECT_EQ(CountEntry(file, entry) + in_bank, 1) << entry.question;
    added += in_bank;
  }
  EXPECT_EQ(bank.size(), bank_before_.size() + static_cast<std::size_t>(added) * kQuestionRecordSize);
  EXPECT_GT(reviews, 3);
  EXPECT_GT(added, 0);
}

}  // namespace
