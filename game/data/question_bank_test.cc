/*
 * Checks the question bank's record layout, its pointer files and the claiming of questions. Most
 * tests write banks whose question texts tell the kind and index, such as "M2", set a pointer
 * file, fetch, and compare the question asked and the pointer file left behind. Calls that may end
 * the program run through ExitCodeOf, which gives the exit status, or -1 when the call returns.
 * The last tests use child processes and a fake file system for claims that compete, are killed or
 * fail.
 */
#include "game/data/question_bank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/data/game_state.h"
#include "platform/files/dos_file.h"
#include "platform/local/screen.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::GameDirectory;
using testing_support::Question;

// In the order of the enum's values, which the expected lists of Turn, such as "M0", "T0", "F0",
// rely on.
constexpr QuestionKind kKinds[] = {QuestionKind::kMultipleChoice, QuestionKind::kTrueFalse,
                                   QuestionKind::kFillInTheBlank};

class QuestionBankTest : public ::testing::Test {
 protected:
  // Banks of `m`, `t` and `f` questions named "M0", "M1", ..., "T0", ..., "F0", ...
  void WriteBanks(int m, int t, int f) const {
    const std::pair<const char*, int> banks[] = {{"mques.dat", m}, {"tques.dat", t}, {"fques.dat", f}};
    for (const auto& [name, count] : banks) {
      std::vector<QuestionRecord> questions;
      // Subtracting 32 makes the ASCII letter a capital: 'm' is 109 and becomes 77, 'M'.
      for (int i = 0; i < count; ++i) questions.push_back(Question(std::string(1, name[0] - 32) + std::to_string(i)));
      dir.WriteBank(name, questions);
    }
  }

  // The text is copied because the record is a temporary, and a view into it would dangle after
  // this statement.
  std::string Fetch(QuestionKind kind) { return std::string(FetchQuestion(kind).Question.view()); }

  // One turn as the game plays it: the pointers loaded, then every kind fetched.
  std::vector<std::string> Turn() {
    // The load creates missing pointer files, but it does not decide what is asked: each fetch
    // reads its pointer from the file again.
    LoadQuestionPointers();
    std::vector<std::string> asked;
    for (QuestionKind kind : kKinds) asked.push_back(Fetch(kind));
    return asked;
  }

  testing_support::FakeClock clock;
  GameDirectory dir;
};

TEST(QuestionRecordTest, LayoutIsLengthBytesAndFixedFields) {
  QuestionRecord record;
  record.Category = "Cat";
  record.Question = "Q?";
  record.Clues = "a) b)";
  record.Answer = "a";
  std::uint8_t bytes[kQuestionRecordSize];
  // Filled with a value other than 0, so that a byte the encoder leaves unwritten differs from the
  // expected zeros after each text.
  std::fill(std::begin(bytes), std::end(bytes), 0xAA);
  EncodeQuestionRecord(record, bytes);
  std::vector<std::uint8_t> expected(kQuestionRecordSize, 0);
  // The offsets are written out instead of taken from the field constants, so a change of the
  // layout on disk fails here. Each is the one before plus a length byte and the capacity: 0 + 1 +
  // 20 = 21, 21 + 1 + 70 = 92, 92 + 1 + 70 = 163.
  const std::pair<std::size_t, std::string> fields[] = {{0, "Cat"}, {21, "Q?"}, {92, "a) b)"}, {163, "a"}};
  for (const auto& [at, text] : fields) {
    expected[at] = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) expected[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + kQuestionRecordSize), expected);
}

TEST(QuestionRecordTest, CorruptLengthBytesStayInsideTheirFields) {
  std::uint8_t bytes[kQuestionRecordSize];
  std::fill(std::begin(bytes), std::end(bytes), 'x');
  // Each length byte claims more than its field holds, from one too many (71 for 70) up to the
  // largest byte value. Decoding must cut the length to the capacity, or a string would run into
  // the next field or past the record.
  bytes[0] = 255;
  bytes[21] = 71;
  bytes[92] = 200;
  bytes[163] = 255;  // 70 text bytes follow, then the record ends
  QuestionRecord record = DecodeQuestionRecord(bytes);
  EXPECT_EQ(record.Category.size(), 20u);
  EXPECT_EQ(record.Question.size(), 70u);
  EXPECT_EQ(record.Clues.size(), 70u);
  EXPECT_EQ(record.Answer, std::string(70, 'x'));
}

TEST_F(QuestionBankTest, FirstTurnWithoutPointerFilesAsksRecordZero) {
  WriteBanks(3, 3, 3);
  LoadQuestionPointers();
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) EXPECT_EQ(dir.Read(name), "0\r\n") << name;

  Game().NextQuestion[0] = 9;  // a created file sets its pointer to 0 whatever it was
  std::filesystem::remove(dir.path() / "nquesm.dat");
  LoadQuestionPointers();
  EXPECT_EQ(Game().NextQuestion[0], 0);

  EXPECT_EQ(Turn(), (std::vector<std::string>{"M0", "T0", "F0"}));
  // A created pointer file holds "0" with a line end, while a claim writes the bare number, so no
  // line end is expected here.
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) EXPECT_EQ(dir.Read(name), "1") << name;
  EXPECT_EQ(Turn(), (std::vector<std::string>{"M1", "T1", "F1"}));  // the next player
}

TEST_F(QuestionBankTest, PointerWrapsWhenItsRecordCannotBeRead) {
  struct Case {
    const char* what;
    const char* pointer;
    std::size_t partial_bytes;  // after the bank's 3 whole records
    const char* asked;
    const char* after;  // the pointer file after the fetch
  };
  // Pointer "2" reads the last whole record and leaves "3". Pointer "3" finds no whole record, so
  // record 0 is asked and "1" is written, not "4".
  const Case cases[] = {
      {"inside the bank", "2", 0, "M2", "3"},
      {"at the end of the bank", "3", 0, "M0", "1"},
      {"after the bank shrank", "40", 0, "M0", "1"},
      {"negative", "-1", 0, "M0", "1"},
      {"at a partial last record", "3", 100, "M0", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBanks(3, 1, 1);
    // The 100 extra bytes are fewer than the 234 of a record, so record 3 begins but cannot be
    // read whole.
    dir.Write("mques.dat", dir.Read("mques.dat") + std::string(c.partial_bytes, 'p'));
    dir.Write("nquesm.dat", c.pointer);
    LoadQuestionPointers();
    EXPECT_EQ(Fetch(QuestionKind::kMultipleChoice), c.asked);
    EXPECT_EQ(dir.Read("nquesm.dat"), c.after);
  }
}

TEST_F(QuestionBankTest, PointerEqualToTheBankSizeAsksRecordZeroThenHoldsOne) {
  WriteBanks(2, 2, 2);
  // Only this pointer is set. The load creates the other two holding 0, so all three kinds ask
  // record 0, this one by starting again.
  dir.Write("nquest.dat", "2\r\n");
  EXPECT_EQ(Turn(), (std::vector<std::string>{"M0", "T0", "F0"}));
  EXPECT_EQ(dir.Read("nquest.dat"), "1");
}

// In a bank of more records than a 16-bit pointer reaches, the pointer after record 32767 is
// -32768, which starts the bank again: records from 32768 on are never asked.
TEST_F(QuestionBankTest, ABankBeyondThePointersReachStartsAgainAfterRecord32767) {
  // The two records past the limit make sure that the restart comes from the negative pointer and
  // not from a read past the end of the bank.
  WriteBanks(kMaxBankRecords + 2, 1, 1);
  dir.Write("nquesm.dat", "32766");
  const std::pair<const char*, const char*> kFetches[] = {
      {"M32766", "32767"}, {"M32767", "-32768"}, {"M0", "1"}, {"M1", "2"}};
  for (const auto& [asked, after] : kFetches) {
    LoadQuestionPointers();
    EXPECT_EQ(Fetch(QuestionKind::kMultipleChoice), asked);
    EXPECT_EQ(dir.Read("nquesm.dat"), after);
  }
}

TEST_F(QuestionBankTest, PointerFilesFollowTheNumberRule) {
  struct Case {
    const char* text;
    int exit_code;  // -1: read
    std::int16_t value;
  };
  // "$1F" is hexadecimal, 16 + 15 = 31. 70000 fits 32 bits, so it is read and then cut to 16:
  // 70000 - 65536 = 4464. 99999999999 already fails in the reading, with error 106.
  const Case cases[] = {
      {"12", -1, 12},           // as saved, no line end
      {"  12  \r\n", -1, 12},   // blanks around it
      {"\r\n\r\n5\r\n", -1, 5},  // empty lines first
      {"$1F", -1, 31},
      {"", -1, 0},              // empty: the end of the file reads 0
      {"7 and more", -1, 7},    // the rest of the line is skipped
      {"70000", -1, 4464},      // kept in 16 bits
      {"seven", 106, 0},
      {"12abc", 106, 0},
      {"99999999999", 106, 0},  // does not fit 32 bits
  };
  WriteBanks(1, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("pointer file: ") + c.text);
    dir.Write("nquesf.dat", c.text);
    EXPECT_EQ(ExitCodeOf([] { LoadQuestionPointers(); }), c.exit_code);
    if (c.exit_code < 0) {
      EXPECT_EQ(Game().NextQuestion[2], c.value);
    } else {
      EXPECT_EQ(testing_support::LineUnderRuntimeError(),
                "Reading a number from nquesf.dat failed.");
    }
  }
}

TEST_F(QuestionBankTest, MissingBankStopsEveryFetch) {
  struct Case {
    const char* missing;
    const char* message;
  };
  const Case cases[] = {
      {"mques.dat", "Error reading MQUES.DAT file!"},
      {"tques.dat", "Error reading TQUES.DAT file!"},
      {"fques.dat", "Error reading FQUES.DAT file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // All banks are written again for each case, which brings back the one that the case before
    // removed.
    WriteBanks(2, 2, 2);
    std::filesystem::remove(dir.path() / c.missing);
    // A fetch opens all three banks before it reads a pointer, so one missing bank stops the
    // fetches of the other kinds too.
    for (QuestionKind kind : kKinds) {
      // Cleared so that a message left by an earlier fetch cannot satisfy the searches below.
      platform::LocalScreen().ClearWindow();
      EXPECT_EQ(ExitCodeOf([kind] { FetchQuestion(kind); }), 1);
      const std::string screen = testing_support::LocalScreenText();
      EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
      EXPECT_NE(screen.find("Please let your sysop know you got this error"), std::string::npos);
    }
  }
}

TEST_F(QuestionBankTest, EmptyBankIsReadPastTheEnd) {
  WriteBanks(2, 0, 2);
  LoadQuestionPointers();
  EXPECT_EQ(Fetch(QuestionKind::kMultipleChoice), "M0");
  // The empty bank opens, so the fetch gets as far as reading. Record 0 fails once as the
  // pointer's record and again as the restart, and the second failure ends the program.
  EXPECT_EQ(ExitCodeOf([] { FetchQuestion(QuestionKind::kTrueFalse); }), 100);
}

TEST_F(QuestionBankTest, EachFetchClaimsItsQuestionFromThePointerFile) {
  WriteBanks(5, 1, 1);
  // Four turns that loaded the pointers at the same moment, then each fetched: every turn gets
  // a question of its own, and the file holds the pointer after the last claim.
  LoadQuestionPointers();
  const std::int16_t loaded = Game().NextQuestion[0];
  std::vector<std::string> asked;
  for (int turn = 0; turn < 4; ++turn) {
    // Puts back the old value in memory, as a node would hold it that loaded before the other
    // claims. The fetch replaces it with the pointer in the file, so it must have no effect.
    Game().NextQuestion[0] = loaded;
    asked.push_back(Fetch(QuestionKind::kMultipleChoice));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"M0", "M1", "M2", "M3"}));
  EXPECT_EQ(dir.Read("nquesm.dat"), "4");
  EXPECT_EQ(Game().NextQuestion[0], 4);
  // The temporary file was renamed over the pointer file, so none is left.
  EXPECT_FALSE(dir.Exists("nquesm.tmp"));
}

TEST_F(QuestionBankTest, APointerFileThatCannotBeReadIsNotReplaced) {
  WriteBanks(2, 2, 2);
  std::filesystem::create_directory(dir.path() / "nquest.dat");  // there, but no file to read
  // The error is not "file not found", the only one for which a pointer file is created holding 0.
  EXPECT_EQ(ExitCodeOf([] { LoadQuestionPointers(); }), 5);
  EXPECT_EQ(ExitCodeOf([] { FetchQuestion(QuestionKind::kTrueFalse); }), 5);
  EXPECT_EQ(testing_support::LineUnderRuntimeError(), "Opening nquest.dat for reading failed.");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "nquest.dat"));
}

TEST_F(QuestionBankTest, APointerFileIsWrittenWithTheTextAsGiven) {
  // The values include both ends of the 16-bit range, and a text with a line end as well as texts
  // without one.
  const std::pair<const char*, std::int16_t> cases[] = {
      {"25\r\n", 25}, {"-32768", -32768}, {"32767", 32767}};
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    WriteQuestionPointerFile(GameFiles(), QuestionKind::kFillInTheBlank, text);
    EXPECT_EQ(dir.Read("nquesf.dat"), text);
    EXPECT_FALSE(dir.Exists("nquesf.tmp"));
    LoadQuestionPointers();
    EXPECT_EQ(Game().NextQuestion[2], value);
  }
}

// Two nodes claiming questions of one kind at the same moment, many times over: no record is
// claimed twice, and the pointer counts every claim.
TEST_F(QuestionBankTest, TwoNodesClaimingAtTheSameMomentNeverGetTheSameRecord) {
  constexpr int kClaimsPerNode = 300;
  // 610 records for 600 claims: the pointer never reaches the end of the bank, where a restart
  // would hand out records again rightly.
  WriteBanks(2 * kClaimsPerNode + 10, 1, 1);
  dir.Write("nquesm.dat", "0");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  auto node = [&start](int number) {
    // `number` is copied because the parameter is gone once the inner lambda has been returned.
    return [&start, number] {
      // A read on the pipe sees its end only when every copy of the write end is closed. A child
      // that kept its own copy open would wait forever.
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) != 0) return 2;  // both begin when the parent closes the pipe
      std::string claimed;
      for (int i = 0; i < kClaimsPerNode; ++i) claimed += std::string(FetchQuestion(QuestionKind::kMultipleChoice).Question.view()) + "\n";
      // A child's memory is not shared with the parent, so each child leaves its claims in a file
      // of its own.
      FILE* out = std::fopen(("claims" + std::to_string(number) + ".txt").c_str(), "wb");
      const bool ok = out != nullptr && std::fwrite(claimed.data(), 1, claimed.size(), out) == claimed.size();
      return ok && std::fclose(out) == 0 ? 0 : 1;
    };
  };
  int first = testing_support::StartChild(node(1));
  int second = testing_support::StartChild(node(2));
  close(start[0]);
  close(start[1]);
  ASSERT_EQ(testing_support::WaitChild(first), 0);
  ASSERT_EQ(testing_support::WaitChild(second), 0);

  std::map<std::string, int> claims;
  for (const char* name : {"claims1.txt", "claims2.txt"}) {
    const std::string text = dir.Read(name);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      ++claims[text.substr(at, end - at)];
    }
  }
  int twice = 0;
  for (const auto& [question, count] : claims) {
    if (count > 1) ++twice;
  }
  EXPECT_EQ(twice, 0) << "records claimed by both nodes";
  // Together the two checks show that nothing was lost or doubled: 600 different questions, and a
  // pointer of 600.
  EXPECT_EQ(claims.size(), 2u * kClaimsPerNode);
  EXPECT_EQ(dir.Read("nquesm.dat"), std::to_string(2 * kClaimsPerNode));
}

// Claims killed at random moments: the pointer file always holds a whole number, and it never
// goes back.
TEST_F(QuestionBankTest, AClaimKilledAtAnyPointLeavesAWholePointer) {
  // The bank is large because a restart at record 0 would make the pointer go back and fail the
  // comparison with `last`.
  WriteBanks(30000, 1, 1);
  dir.Write("nquesm.dat", "0");
  // The fixed seed gives the same delays in each run, though the point where a kill lands still
  // varies.
  std::mt19937 random(99);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::int32_t last = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int child = testing_support::StartChild([] {
      for (;;) FetchQuestion(QuestionKind::kMultipleChoice);
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    testing_support::KillChild(child);
    // 128 + 9 stands for an end by signal 9, SIGKILL. Any other status means that the child
    // stopped by itself, for example on an error in a claim.
    ASSERT_EQ(testing_support::WaitChild(child), 128 + 9);
    const std::string text = dir.Read("nquesm.dat");
    std::int32_t value = -1;
    ASSERT_TRUE(!text.empty() && platform::ParseNumber(text, value)) << "\"" << text << "\"";
    // Equal is allowed: a child may be killed before its first claim reaches the pointer file.
    ASSERT_GE(value, last);
    last = value;
  }
  // Without this the test would pass even if no child ever got as far as a claim.
  EXPECT_GT(last, 0) << "the children claimed questions before they were killed";
}

// A claim that fails at its write, sync or rename ends with the error and leaves the pointer file
// as it was: a whole number, and the question not claimed twice over by the next fetch.
TEST_F(QuestionBankTest, AClaimThatFailsLeavesThePointerAsItWas) {
  WriteBanks(5, 1, 1);
  dir.Write("nquesm.dat", "3");
  auto prepare = [](testing_support::FakeFileSystem& files) {
    files.CopyFromHost(".");
    // Creates the two missing pointer files before a fault is set, so that the fault meets only
    // the claim.
    LoadQuestionPointers();
  };
  auto fetch = [this] { return ExitCodeOf([this] { Fetch(QuestionKind::kMultipleChoice); }); };
  auto check = [this](testing_support::FakeFileSystem& files, const std::string& fault, int code) {
    SCOPED_TRACE(fault);
    // A fetch that returned in spite of the fault would give -1.
    EXPECT_GT(code, 0);
    EXPECT_EQ(files.Get("nquesm.dat"), "3");
    // With the faults gone, the same question "M3" must come up: the failed claim neither skipped
    // it nor moved the pointer.
    files.ClearFaults();
    LoadQuestionPointers();
    EXPECT_EQ(Fetch(QuestionKind::kMultipleChoice), "M3");
    EXPECT_EQ(files.Get("nquesm.dat"), "4");
  };
  int writes = testing_support::ForEachFailingWrite(
      prepare, fetch,
      [&](testing_support::FakeFileSystem& files, int n, int code) { check(files, "write " + std::to_string(n), code); });
  // Guards against a run in which no write was made to fail and `check` was never called.
  EXPECT_GE(writes, 1);

  // The sync fault is set on the temporary file and the rename fault on the file it is to replace,
  // the two steps that follow the write.
  const std::pair<const char*, void (*)(testing_support::FakeFileSystem&)> kFaults[] = {
      {"sync", [](testing_support::FakeFileSystem& files) { files.FailSync("nquesm.tmp"); }},
      {"rename", [](testing_support::FakeFileSystem& files) { files.FailRename("nquesm.dat", platform::kDosAccessDenied); }},
      {"full disk", [](testing_support::FakeFileSystem& files) { files.SetFreeBytes(0); }},
  };
  for (const auto& [name, fault] : kFaults) {
    // A new file system for each fault, because `check` ends with a successful claim that moves
    // the pointer to 4.
    testing_support::FakeFileSystem files;
    prepare(files);
    fault(files);
    check(files, name, fetch());
  }
}

}  // namespace
