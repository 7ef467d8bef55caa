#include "game/store/question_bank.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/pointer_journal.h"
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

constexpr QuestionKind kKinds[] = {QuestionKind::kMultipleChoice, QuestionKind::kTrueFalse,
                                   QuestionKind::kFillInTheBlank};

class QuestionBankTest : public ::testing::Test {
 protected:
  // Banks of `m`, `t` and `f` questions named "M0", "M1", ..., "T0", ..., "F0", ...
  void WriteBanks(int m, int t, int f) const {
    const std::pair<const char*, int> banks[] = {{"mques.dat", m}, {"tques.dat", t}, {"fques.dat", f}};
    for (const auto& [name, count] : banks) {
      std::vector<QuestionRecord> questions;
      for (int i = 0; i < count; ++i) questions.push_back(Question(std::string(1, name[0] - 32) + std::to_string(i)));
      dir.WriteBank(name, questions);
    }
  }

  // One turn's claim: the three questions asked, M, T, F.
  static std::vector<std::string> Turn() {
    QuestionRecord questions[kQuestionKinds];
    ClaimTurnQuestions(questions);
    std::vector<std::string> asked;
    for (const QuestionRecord& question : questions) asked.emplace_back(question.Question.view());
    return asked;
  }
  static std::string FirstOfTurn() { return Turn()[0]; }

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
  std::fill(std::begin(bytes), std::end(bytes), 0xAA);
  EncodeQuestionRecord(record, bytes);
  std::vector<std::uint8_t> expected(kQuestionRecordSize, 0);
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
    dir.Write("mques.dat", dir.Read("mques.dat") + std::string(c.partial_bytes, 'p'));
    dir.Write("nquesm.dat", c.pointer);
    EXPECT_EQ(FirstOfTurn(), c.asked);
    EXPECT_EQ(dir.Read("nquesm.dat"), c.after);
  }
}

TEST_F(QuestionBankTest, PointerEqualToTheBankSizeAsksRecordZeroThenHoldsOne) {
  WriteBanks(2, 2, 2);
  dir.Write("nquest.dat", "2\r\n");
  EXPECT_EQ(Turn(), (std::vector<std::string>{"M0", "T0", "F0"}));
  EXPECT_EQ(dir.Read("nquest.dat"), "1");
}

// In a bank of more records than a 16-bit pointer reaches, the pointer after record 32767 is
// -32768, which starts the bank again: records from 32768 on are never asked.
TEST_F(QuestionBankTest, ABankBeyondThePointersReachStartsAgainAfterRecord32767) {
  WriteBanks(kMaxBankRecords + 2, 1, 1);
  dir.Write("nquesm.dat", "32766");
  const std::pair<const char*, const char*> kFetches[] = {
      {"M32766", "32767"}, {"M32767", "-32768"}, {"M0", "1"}, {"M1", "2"}};
  for (const auto& [asked, after] : kFetches) {
    EXPECT_EQ(FirstOfTurn(), asked);
    EXPECT_EQ(dir.Read("nquesm.dat"), after);
  }
}

TEST_F(QuestionBankTest, PointerFilesFollowTheNumberRule) {
  struct Case {
    const char* text;
    int exit_code;  // -1: read
    std::int16_t value;
  };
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

TEST_F(QuestionBankTest, AMissingBankStopsTheClaim) {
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
    WriteBanks(2, 2, 2);
    std::filesystem::remove(dir.path() / c.missing);
    platform::LocalScreen().ClearWindow();
    // The store gives the message back and shows nothing; the session shows it and ends.
    QuestionRecord questions[kQuestionKinds];
    std::int16_t next[kQuestionKinds] = {0, 0, 0};
    const char* missing = ClaimQuestions(GameFiles(), questions, next);
    EXPECT_STREQ(missing, c.message);
    EXPECT_EQ(testing_support::LocalScreenText().find(c.message), std::string::npos);
    EXPECT_FALSE(dir.Exists("nques.jnl"));
    EXPECT_EQ(ExitCodeOf([] { Turn(); }), 1);
    const std::string screen = testing_support::LocalScreenText();
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_NE(screen.find("Please let your sysop know you got this error"), std::string::npos);
    EXPECT_FALSE(dir.Exists("nques.jnl"));
  }
}

// Nothing is claimed when one bank cannot give its question: the others' pointers stay.
TEST_F(QuestionBankTest, AnEmptyBankIsReadPastTheEndBeforeAnythingIsWritten) {
  WriteBanks(2, 0, 2);
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) dir.Write(name, "1");
  EXPECT_EQ(ExitCodeOf([] { Turn(); }), 100);
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"})
    EXPECT_EQ(dir.Read(name), "1") << name;
  EXPECT_FALSE(dir.Exists("nques.jnl"));
}

TEST_F(QuestionBankTest, EachClaimTakesItsQuestionsFromThePointerFiles) {
  WriteBanks(5, 1, 1);
  // Four turns that loaded the pointers at the same moment, then each claimed: every turn gets
  // questions of its own, and the files hold the pointers after the last claim.
  LoadQuestionPointers();
  const std::int16_t loaded = Game().NextQuestion[0];
  std::vector<std::string> asked;
  for (int turn = 0; turn < 4; ++turn) {
    Game().NextQuestion[0] = loaded;
    asked.push_back(FirstOfTurn());
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"M0", "M1", "M2", "M3"}));
  EXPECT_EQ(dir.Read("nquesm.dat"), "4");
  EXPECT_EQ(dir.Read("nquest.dat"), "1");  // record 0 of its one-question bank each time
  EXPECT_EQ(Game().NextQuestion[0], 4);
  for (const char* name : {"nquesm.tmp", "nquest.tmp", "nquesf.tmp"})
    EXPECT_FALSE(dir.Exists(name)) << name;
}

TEST_F(QuestionBankTest, APointerFileThatCannotBeReadIsNotReplaced) {
  WriteBanks(2, 2, 2);
  std::filesystem::create_directory(dir.path() / "nquest.dat");  // there, but no file to read
  EXPECT_EQ(ExitCodeOf([] { LoadQuestionPointers(); }), 5);
  EXPECT_EQ(ExitCodeOf([] { Turn(); }), 5);
  EXPECT_EQ(testing_support::LineUnderRuntimeError(), "Opening nquest.dat for reading failed.");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "nquest.dat"));
}

TEST_F(QuestionBankTest, APointerFileIsWrittenWithTheTextAsGiven) {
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
  WriteBanks(2 * kClaimsPerNode + 10, 1, 1);
  dir.Write("nquesm.dat", "0");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  auto node = [&start](int number) {
    return [&start, number] {
      close(start[1]);
      char go = 0;
      if (read(start[0], &go, 1) != 0) return 2;  // both begin when the parent closes the pipe
      std::string claimed;
      for (int i = 0; i < kClaimsPerNode; ++i) claimed += FirstOfTurn() + "\n";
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
  EXPECT_EQ(claims.size(), 2u * kClaimsPerNode);
  EXPECT_EQ(dir.Read("nquesm.dat"), std::to_string(2 * kClaimsPerNode));
}

// Claims killed at random moments: the pointer file always holds a whole number, and it never
// goes back.
TEST_F(QuestionBankTest, AClaimKilledAtAnyPointLeavesAWholePointer) {
  WriteBanks(30000, 1, 1);
  dir.Write("nquesm.dat", "0");
  std::mt19937 random(99);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::int32_t last = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int child = testing_support::StartChild([] {
      for (;;) Turn();
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    testing_support::KillChild(child);
    ASSERT_EQ(testing_support::WaitChild(child), 128 + 9);
    const std::string text = dir.Read("nquesm.dat");
    std::int32_t value = -1;
    ASSERT_TRUE(!text.empty() && platform::ParseNumber(text, value)) << "\"" << text << "\"";
    ASSERT_GE(value, last);
    last = value;
    EXPECT_EQ(ExitCodeOf([] { LoadQuestionPointers(); }), -1) << "the journal reads as well";
  }
  EXPECT_GT(last, 0) << "the children claimed questions before they were killed";
}

using testing_support::FakeFileSystem;

constexpr const char* kPointerNames[] = {"nquesm.dat", "nquest.dat", "nquesf.dat"};
constexpr const char* kLetters[] = {"M", "T", "F"};
constexpr FakeFileSystem::Lost kLosses[] = {FakeFileSystem::Lost::kUnsynced,
                                            FakeFileSystem::Lost::kUnsyncedData,
                                            FakeFileSystem::Lost::kUnsyncedEntries};

// The journal bytes of one slot.
std::string JournalSlot(std::uint32_t sequence, std::int16_t m, std::int16_t t = 0,
                        std::int16_t f = 0) {
  std::uint8_t bytes[kJournalSlotSize];
  EncodeJournalSlot(sequence, {m, t, f}, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kJournalSlotSize);
}

// Whether the claim logged on `files` put the kind's new pointer file in place.
bool PutInPlace(const FakeFileSystem& files, int kind) {
  const std::string names =
      std::string(kPointerNames[kind]).replace(6, 4, ".tmp") + " " + kPointerNames[kind];
  for (const std::string& entry : files.log) {
    if (entry == "exchange " + names || entry == "rename " + names) return true;
  }
  return false;
}

bool Logged(const FakeFileSystem& files, const std::string& entry) {
  return std::find(files.log.begin(), files.log.end(), entry) != files.log.end();
}

// A claim that fails at any step ends with the error and leaves every pointer file whole: as it
// was until the journal's entry is synced, then each as it was or as claimed. The next claim goes
// on from what each file holds, so no question comes before one already asked (the failed claim
// showed none).
TEST_F(QuestionBankTest, AClaimThatFailsAtAnyStepLeavesWholePointers) {
  WriteBanks(5, 5, 5);
  const std::int32_t before[] = {3, 2, 1};
  for (int kind = 0; kind < kQuestionKinds; ++kind)
    dir.Write(kPointerNames[kind], std::to_string(before[kind]));
  auto prepare = [](FakeFileSystem& files) { files.CopyFromHost("."); };
  auto claim = [] { return ExitCodeOf([] { Turn(); }); };
  auto check = [&](FakeFileSystem& files, const std::string& fault, int code) {
    SCOPED_TRACE(fault);
    // Two steps a claim does without: a failed exchange is done as a rename, and the temporary
    // name's removal after an exchange is left to the next claim.
    bool best_effort = false;
    for (const std::string& entry : files.log) {
      const bool failed = entry.size() > 7 && entry.compare(entry.size() - 7, 7, " failed") == 0;
      if (failed) best_effort = entry.rfind("remove ", 0) == 0 || entry.rfind("exchange ", 0) == 0;
    }
    EXPECT_EQ(code > 0, !best_effort) << code;
    // The entry is the journal's once synced in place, or once a new journal took its place.
    const bool journalled =
        Logged(files, "sync nques.jnl") || Logged(files, "rename nquesj.tmp nques.jnl");
    std::int32_t now[kQuestionKinds];
    for (int kind = 0; kind < kQuestionKinds; ++kind) {
      SCOPED_TRACE(kPointerNames[kind]);
      ASSERT_TRUE(platform::ParseNumber(files.Get(kPointerNames[kind]), now[kind]));
      EXPECT_EQ(now[kind], before[kind] + (PutInPlace(files, kind) ? 1 : 0));
      if (!journalled) {
        EXPECT_EQ(now[kind], before[kind]);
      }
    }
    files.ClearFaults();
    const std::vector<std::string> asked = Turn();
    for (int kind = 0; kind < kQuestionKinds; ++kind) {
      EXPECT_EQ(asked[kind], kLetters[kind] + std::to_string(now[kind]));
      EXPECT_EQ(files.Get(kPointerNames[kind]), std::to_string(now[kind] + 1));
    }
  };
  int steps = testing_support::ForEachFailingStep(prepare, claim,
                                                  [&](FakeFileSystem& files, int n, int code) {
                                                    check(files, "step " + std::to_string(n), code);
                                                  });
  EXPECT_GE(steps, 1);

  const std::pair<const char*, void (*)(FakeFileSystem&)> kFaults[] = {
      {"full disk", [](FakeFileSystem& files) { files.SetFreeBytes(0); }},
      {"journal sync", [](FakeFileSystem& files) { files.FailSync("nquesj.tmp"); }},
      {"rename",
       [](FakeFileSystem& files) { files.FailRename("nquest.dat", platform::kDosAccessDenied); }},
  };
  for (const auto& [name, fault] : kFaults) {
    FakeFileSystem files;
    prepare(files);
    fault(files);
    check(files, name, claim());
  }
}

// A power loss at any step of a claim leaves pointers that read. Entries or data that had not
// reached the disk are lost; what was synced stays: the pointer files as they were before the
// claim (put there whole), and the journal once its entry is synced. So a pointer file is the old
// one, or the new one emptied by the loss, which the journal's entry fills in.
TEST_F(QuestionBankTest, APowerLossAtAnyStepOfAClaimLeavesPointersThatRead) {
  WriteBanks(9, 9, 9);
  const std::int16_t before[] = {3, 2, 1};
  for (bool journal_there : {false, true}) {
    for (FakeFileSystem::Lost lost : kLosses) {
      SCOPED_TRACE(std::string(journal_there ? "journal there, " : "no journal, ") + "lost " +
                   std::to_string(static_cast<int>(lost)));
      auto prepare = [&](FakeFileSystem& files) {
        files.CopyFromHost(".");
        for (int kind = 0; kind < kQuestionKinds; ++kind)
          files.Put(kPointerNames[kind], std::to_string(before[kind]));
        // The latest entry in the first slot, an older one in the second, which the claim takes.
        if (journal_there)
          files.Put("nques.jnl", JournalSlot(7, 3, 2, 1) + JournalSlot(6, 2, 1, 0));
      };
      auto claim = [] { return ExitCodeOf([] { Turn(); }); };
      auto check = [&](FakeFileSystem& files, int step, int) {
        SCOPED_TRACE("power lost at step " + std::to_string(step));
        bool put[kQuestionKinds];
        for (int kind = 0; kind < kQuestionKinds; ++kind) put[kind] = PutInPlace(files, kind);
        files.PowerLoss(lost);
        files.ClearFaults();
        std::int16_t next[kQuestionKinds];
        ASSERT_EQ(ExitCodeOf([&] { LoadQuestionPointers(GameFiles(), next); }), -1);
        for (int kind = 0; kind < kQuestionKinds; ++kind) {
          // Only a loss that keeps the entries keeps a rename; its data is lost with it.
          const bool claimed = put[kind] && lost == FakeFileSystem::Lost::kUnsyncedData;
          EXPECT_EQ(next[kind], before[kind] + (claimed ? 1 : 0)) << kPointerNames[kind];
        }
      };
      testing_support::ForEachFailingStep(prepare, claim, check);
      // The whole claim, then the loss: the emptied files are read from the journal.
      FakeFileSystem files;
      prepare(files);
      ASSERT_EQ(claim(), -1);
      check(files, 0, -1);
    }
  }
}

// The turn's save syncs the directory, and with it the claim's renames: from then on a power
// loss keeps the claim, however it strikes.
TEST_F(QuestionBankTest, AClaimFollowedByASaveSurvivesAnyPowerLoss) {
  WriteBanks(9, 9, 9);
  for (FakeFileSystem::Lost lost : kLosses) {
    SCOPED_TRACE(static_cast<int>(lost));
    FakeFileSystem files;
    files.CopyFromHost(".");
    files.Put("user.dat", "");
    EXPECT_EQ(Turn(), (std::vector<std::string>{"M0", "T0", "F0"}));
    SavePlayer(GameFiles(), testing_support::Player("ANN", 1000));
    files.PowerLoss(lost);
    EXPECT_EQ(Turn(), (std::vector<std::string>{"M1", "T1", "F1"}));
  }
}

// The sysop's reset writes and syncs the pointer file: it wins over the journal's later entry,
// also after a power loss.
TEST_F(QuestionBankTest, TheSysopsResetWinsOverTheJournal) {
  WriteBanks(9, 9, 9);
  for (FakeFileSystem::Lost lost : kLosses) {
    SCOPED_TRACE(static_cast<int>(lost));
    FakeFileSystem files;
    files.CopyFromHost(".");
    Turn();
    Turn();  // the journal's latest entry: M 2, T 2, F 2
    WriteQuestionPointer(GameFiles(), QuestionKind::kMultipleChoice, 0);
    files.PowerLoss(lost);
    EXPECT_EQ(FirstOfTurn(), "M0");
  }
}

// Where a pointer file is missing or holds no number, the journal's latest whole entry gives the
// pointer; a file with a number is taken as it is.
TEST_F(QuestionBankTest, APointerFileWithoutANumberIsReadFromTheJournal) {
  struct Case {
    const char* what;
    bool missing;
    std::string file;
    std::string journal;  // empty: no journal
    std::int16_t next;
  };
  const std::string latest = JournalSlot(5, 7), older = JournalSlot(4, 6);
  const std::string torn = std::string(latest).replace(2, 3, "\0\0\0", 3);
  const Case cases[] = {
      {"missing, no journal", true, "", "", 0},
      {"empty, no journal", false, "", "", 0},
      {"missing", true, "", latest + older, 7},
      {"empty", false, "", latest + older, 7},
      {"NUL bytes", false, std::string(3, '\0'), latest + older, 7},
      {"blanks and line ends", false, " \r\n\r\n", latest + older, 7},
      {"a number", false, "2", latest + older, 2},
      {"a zero", false, "0\r\n", latest + older, 0},
      {"the later entry in the second slot", false, "", older + latest, 7},
      {"the latest torn: the one before", false, "", torn + older, 6},
      {"a sequence that wrapped", false, "", JournalSlot(0xFFFFFFFFu, 6) + JournalSlot(0, 7), 7},
      {"no whole entry", false, "", torn + torn, 0},
      {"a journal cut short", false, "", latest.substr(0, 10), 0},
  };
  WriteBanks(9, 9, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "nquesm.dat");
    std::filesystem::remove(dir.path() / "nques.jnl");
    if (!c.missing) dir.Write("nquesm.dat", c.file);
    if (!c.journal.empty()) dir.Write("nques.jnl", c.journal);
    LoadQuestionPointers();
    EXPECT_EQ(Game().NextQuestion[0], c.next);
    if (c.missing) {
      EXPECT_EQ(dir.Read("nquesm.dat"), std::to_string(c.next) + "\r\n");
    }
    EXPECT_EQ(FirstOfTurn(), "M" + std::to_string(c.next));
    EXPECT_EQ(dir.Read("nquesm.dat"), std::to_string(c.next + 1));
  }
}

}  // namespace
