// The caller's commands around the turn on the real program, tried as a new caller would:
// the instructions, makeup days up to the sysop's limit, a question submitted after a turn, and
// the sysop's menu for the caller with the sysop's name.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/door_environment.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"

namespace {

using e2e::GetLittleEndian;
using e2e::PtySession;
using e2e::ReadFile;
using e2e::Verdict;
using e2e::WriteFile;

// Builds one bank record whose category is fixed as "Test" and whose clues are "clues". Because of
// that fixed category the review test can predict the first 21 bytes of an added record, and so
// the offset at which its question starts.
std::string TestQuestion(const std::string& question, const std::string& answer) {
  return e2e::QuestionRecord("Test", question, "clues", answer);
}

// Gives each test a game directory of its own. The question banks, pointers and history are
// written in SetUp, and a test changes them before it constructs its PtySession, so that the door
// starts with the changed files in place.
class CallerCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = e2e::MakeGameDirectory();
    // Banks of five questions per kind, record n asking "<kind> question n".
    for (const char* kind : {"m", "t", "f"}) {
      std::string bank;
      // Records count from 0, so a bank holds "m question 0" to "m question 4". With the pointers
      // at 1 the first turn asks record 1, which leaves records 1 to 3 for three turns.
      for (int n = 0; n < 5; ++n) bank += TestQuestion(std::string(kind) + " question " + std::to_string(n), "A");
      WriteFile(Path(std::string(kind) + "ques.dat"), bank);
    }
    for (const char* pointer : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) WriteFile(Path(pointer), "1");
    // The door's clock stands in the middle of a month and of a day, so that every turn here
    // falls on one day and three of them fit in the month's game.
    if (e2e::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    // today_ keeps the conventions of std::tm: the month counts from 0 and the year from 1900.
    // December is 11 here, which is why 1 is added wherever a month goes into a game file or is
    // compared with one.
    strptime(kToday, "%Y-%m-%d %H:%M:%S", &today_);
    // The end-of-game check was made today already.
    WriteFile(Path("history.dat"), e2e::HistoryText("NOBODY", 0, "NOBODY", 0, today_.tm_mon + 1, today_.tm_mday));
  }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // The door in local mode on the day of the test.
  e2e::RunOptions Options() const {
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG", "/L"};
    options.env = e2e::FakeDateEnvironment(kToday);
    return options;
  }

  // A turn of record `record` of each bank, every question answered right.
  static std::vector<e2e::TurnAnswer> RightAnswers(int record) {
    // The kinds stand in the order in which a turn asks them, so answers[0] is the multiple-choice
    // question. The reply is a lower-case "a" although the banks store "A", so a right verdict
    // also shows that case does not matter.
    std::vector<e2e::TurnAnswer> answers;
    for (const char* kind : {"m", "t", "f"}) {
      answers.push_back(
          {std::string(kind) + " question " + std::to_string(record), "a\r", Verdict::kRight});
    }
    return answers;
  }

  static constexpr const char* kToday = "2026-12-15 10:00:00";
  std::string directory_;
  std::tm today_{};
};

// One call goes through the limit of two makeup days: M is refused before the day's turn, accepted
// twice after it, then refused again. The files are read after the door has exited, so they show
// what it left behind.
TEST_F(CallerCommandsTest, InstructionsMakeupDaysToTheLimitAndASubmittedQuestion) {
  PtySession door(Options());
  e2e::LogOnToMenu(door, "Nina Newcomer");
  const e2e::EmulatedTerminal& screen = door.screen();

  door.Type("i");
  ASSERT_TRUE(door.WaitForText("The winner is determined by the highest score of the month!")) << screen.Text();
  std::string edge;
  // The line character takes several bytes in UTF-8, so std::string(49, ch) cannot build the edge
  // and it is appended piece by piece.
  for (int i = 0; i < 49; ++i) edge += "─";
  EXPECT_EQ(screen.Row(1), " ┌──  Quizlord Instructions  " + edge + "┐");
  EXPECT_EQ(screen.Row(13), " │          recieve 10 points for each second under one minute                │");
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << screen.Text();

  door.Type("M");
  ASSERT_TRUE(door.WaitForText("You have to play today's turn first!")) << screen.Text();
  // The indents follow from centring. This text has 36 characters and starts after 15 blanks, so
  // its middle is at 15 + 18 = 33; the limit message further down has 45 and starts after 11, with
  // its middle at 33.5.
  EXPECT_EQ(screen.Row(20), std::string(15, ' ') + "You have to play today's turn first!");
  EXPECT_EQ(screen.Row(21), std::string(21, ' ') + "< Any Key to Continue >");
  door.Type(" ");
  // Waits for the message to leave the screen, which shows that the key was taken, before the next
  // command is typed.
  ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& s) { return s.Row(20).empty(); })) << screen.Text();

  e2e::TurnDialogue turn(door);
  // The three turns use records 1, 2 and 3. The first is the day's own turn and the other two are
  // makeup days, hence 3 days played, 2 makeups and pointers at 4 in the checks at the end. Upper
  // and lower case are mixed on purpose of coverage: "m" and "M", "n" and "N".
  ASSERT_TRUE(turn.Play("P", RightAnswers(1)));
  ASSERT_TRUE(turn.Decline("n"));
  ASSERT_TRUE(turn.Play("m", RightAnswers(2)));
  ASSERT_TRUE(turn.Decline("N"));
  ASSERT_TRUE(turn.Play("M", RightAnswers(3)));
  // Accepts the offer that ended the earlier turns with Decline. The dialogue then asks for kind,
  // category, question, possible answers and answer, in the order in which the entry is later
  // found in tques.txt.
  door.Type("Y");
  ASSERT_TRUE(door.WaitForText("Which type of question do you want to enter?")) << screen.Text();
  door.Type("t");
  ASSERT_TRUE(door.WaitForText("Please enter the category")) << screen.Text();
  door.Type("Nature\r");
  ASSERT_TRUE(door.WaitForText("Please enter your question")) << screen.Text();
  door.Type("The sky is green?\r");
  ASSERT_TRUE(door.WaitForText("Please enter the possible answers")) << screen.Text();
  door.Type("T  or  F\r");
  ASSERT_TRUE(door.WaitForText("Please enter the answer")) << screen.Text();
  door.Type("F\r");
  ASSERT_TRUE(door.WaitForText("Thank you for entering a question")) << screen.Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << screen.Text();

  door.Type("M");
  ASSERT_TRUE(door.WaitForText("Your Sysop only allows 2 Makeup Days per Day!")) << screen.Text();
  EXPECT_EQ(screen.Row(20), std::string(11, ' ') + "Your Sysop only allows 2 Makeup Days per Day!");
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << screen.Text();
  door.Type("E");
  ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << screen.Text();
  door.Type(" ");
  EXPECT_EQ(door.WaitForExit(), 0);

  const std::string players = ReadFile(Path("user.dat"));
  // A player record takes 40 bytes, so this size means that the three turns updated one record
  // instead of adding new ones. It begins with a length byte, 0x0D for the 13 characters of the
  // name, which is stored in capitals.
  ASSERT_EQ(players.size(), 40u);
  EXPECT_EQ(players.substr(0, 14), std::string("\x0D") + "NINA NEWCOMER");
  EXPECT_EQ(GetLittleEndian(players, e2e::kMonthAt, 2), today_.tm_mon + 1);
  EXPECT_EQ(GetLittleEndian(players, e2e::kDayAt, 2), today_.tm_mday);
  EXPECT_EQ(GetLittleEndian(players, e2e::kDaysPlayedAt, 2), 3);
  EXPECT_EQ(GetLittleEndian(players, e2e::kMakeupsAt, 2), 2);
  for (const char* pointer : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) {
    EXPECT_EQ(ReadFile(Path(pointer)), "4") << pointer;
  }
  EXPECT_EQ(ReadFile(Path("tques.txt")), "Nature\r\nThe sky is green?\r\nT  or  F\r\nF\r\n--------------------\r\n");
  // The entry goes to the file of its own kind; a true-or-false question must not create the
  // multiple-choice one.
  EXPECT_EQ(ReadFile(Path("mques.txt")), "<missing>");
}

// Has the same five-line layout that the door writes for a submitted question, CR LF endings and
// dashed line included, so the review can read it as a caller's entry.
std::string SubmittedEntry(const std::string& question) {
  return "Test\r\n" + question + "\r\na) b) c) d)\r\nd\r\n--------------------\r\n";
}

// The three submitted entries meet three decisions: N keeps the first, A adds the second to the
// bank, and K followed by Y deletes the third. Later steps build on earlier ones: erasing the
// players lets the sysop play again, and that turn asks the question just added.
TEST_F(CallerCommandsTest, TheSysopReviewsQuestionsErasesThePlayersAndSetsAPointer) {
  // The new question goes to record 2 of the multiple-choice bank, where its pointer stands.
  WriteFile(Path("mques.dat"), TestQuestion("m question 0", "A") + TestQuestion("m question 1", "A"));
  WriteFile(Path("nquesm.dat"), "2");
  WriteFile(Path("mques.txt"), SubmittedEntry("Kept for later?") + SubmittedEntry("The new question?") +
                                   SubmittedEntry("Deleted?"));
  const int month = today_.tm_mon + 1, day = today_.tm_mday, year = today_.tm_year + 1900;
  WriteFile(Path("user.dat"), e2e::PlayerRecord({"ALICE", month, day, year, 9000, 1, 0}) +
                                  e2e::PlayerRecord({"SAM SYSOP", month, day, year, 3000, 1, 0}));

  PtySession door(Options());
  e2e::LogOnToMenu(door, "Sam Sysop");
  const e2e::EmulatedTerminal& screen = door.screen();
  ASSERT_TRUE(door.WaitForText("Sysop Functions")) << screen.Text();

  door.Type("S");
  ASSERT_TRUE(door.WaitForText("Reset Pointers for Question Files")) << screen.Text();
  door.Type("RM");
  ASSERT_TRUE(door.WaitForText("What do you want to reset the next_question to?")) << screen.Text();
  door.Type("abc\r");
  ASSERT_TRUE(door.WaitForText("Not a whole number! < Hit a key >")) << screen.Text();
  // Checked while the refusal is still on screen: input that is not a number must leave the old
  // pointer untouched.
  EXPECT_EQ(ReadFile(Path("nquesm.dat")), "2");
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Reset Pointers for Question Files")) << screen.Text();

  door.Type("A");
  ASSERT_TRUE(door.WaitForText("Which question file?")) << screen.Text();
  door.Type("M");
  ASSERT_TRUE(door.WaitForText("Kept for later?")) << screen.Text();
  EXPECT_TRUE(door.WaitForText("Quizlord Question Adder")) << screen.Text();
  door.Type("N");
  ASSERT_TRUE(door.WaitForText("The new question?")) << screen.Text();
  door.Type("A");
  ASSERT_TRUE(door.WaitForText("Deleted?")) << screen.Text();
  door.Type("K");
  ASSERT_TRUE(door.WaitForText("Really want to DELETE this question?")) << screen.Text();
  door.Type("Y");
  ASSERT_TRUE(door.WaitForText("Reset Pointers for Question Files")) << screen.Text();
  EXPECT_EQ(ReadFile(Path("mques.txt")), SubmittedEntry("Kept for later?"));
  const std::string bank = ReadFile(Path("mques.dat"));
  // Two records of 234 bytes plus the added one make 702. The new record starts at 2 * 234 = 468:
  // a length byte, "Test" and 16 zero bytes fill the 21 bytes of the category, then comes the
  // question with its own length byte, 0x11 for 17 characters.
  ASSERT_EQ(bank.size(), 3u * 234);
  EXPECT_EQ(bank.substr(2 * 234, 21), std::string("\x04Test") + std::string(16, '\0'));
  EXPECT_EQ(bank.substr(2 * 234 + 21, 18), "\x11The new question?");
  EXPECT_EQ(ReadFile(Path("ques.tmp")), "<missing>");

  door.Type("U");
  ASSERT_TRUE(door.WaitForText("Successful, < Hit a key >")) << screen.Text();
  EXPECT_EQ(ReadFile(Path("user.dat")), "<missing>");
  door.Type(" ");
  ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& s) { return s.Row(21).empty(); })) << screen.Text();
  door.Type("Q");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << screen.Text();

  // The sysop, who had played today, plays again, and the pointer reaches the new question.
  std::vector<e2e::TurnAnswer> answers = RightAnswers(1);
  // The multiple-choice pointer stands at 2, the added record, while the other two still stand at
  // 1. So the first answer alone is replaced, with the "d" that SubmittedEntry gives as the
  // solution.
  answers[0] = {"The new question?", "d\r", Verdict::kRight};
  e2e::TurnDialogue turn(door);
  ASSERT_TRUE(turn.Play("P", answers));
  ASSERT_TRUE(turn.Decline());

  door.Type("sRM");
  ASSERT_TRUE(door.WaitForText("What do you want to reset the next_question to?")) << screen.Text();
  door.Type("25\r");
  ASSERT_TRUE(door.WaitForText("Successful, < Hit a key >")) << screen.Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& s) { return s.Row(21).empty(); })) << screen.Text();
  door.Type("E");
  ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << screen.Text();
  door.Type(" ");
  EXPECT_EQ(door.WaitForExit(), 0);

  // A pointer set from the menu is stored with a line ending, unlike the bare "4" that turns leave
  // in the first test. The number 25 is accepted although the bank holds three records.
  EXPECT_EQ(ReadFile(Path("nquesm.dat")), "25\r\n");
  const std::string players = ReadFile(Path("user.dat"));
  // A single record shows that ALICE did not come back after the erasure; the sysop's record was
  // made anew by the turn played since.
  ASSERT_EQ(players.size(), 40u);
  EXPECT_EQ(players.substr(0, 10), "\x09SAM SYSOP");
}

// Cuts the line in the middle of a review, with one entry kept, one added and one undecided, and
// checks that no entry is lost or left half moved between the two files.
TEST_F(CallerCommandsTest, AHangUpDuringTheReviewKeepsWhatWasDecided) {
  const std::string submitted = SubmittedEntry("First?") + SubmittedEntry("Second?") + SubmittedEntry("Third?");
  WriteFile(Path("mques.txt"), submitted);
  const std::string bank = ReadFile(Path("mques.dat"));
  PtySession door(Options());
  e2e::LogOnToMenu(door, "Sam Sysop");
  // These are three menu keys, not a name: S opens the sysop's menu, A the question adder and M
  // picks the multiple-choice file.
  door.Type("SAM");
  ASSERT_TRUE(door.WaitForText("First?")) << door.screen().Text();
  door.Type("N");
  ASSERT_TRUE(door.WaitForText("Second?")) << door.screen().Text();
  door.Type("A");
  ASSERT_TRUE(door.WaitForText("Third?")) << door.screen().Text();
  // The third question is already on screen, so the door has taken the A for the second before the
  // line drops.
  door.HangUp();
  EXPECT_EQ(door.WaitForExit(std::chrono::seconds(10)), 0);
  // The added question has left the submitted file for the bank, as one whole record; the kept
  // one and the one on screen still wait.
  EXPECT_EQ(ReadFile(Path("mques.txt")), SubmittedEntry("First?") + SubmittedEntry("Third?"));
  EXPECT_EQ(ReadFile(Path("mques.dat")).size(), bank.size() + 234);
  // The record was appended behind the five existing ones although the pointer stands at 1.
  // Skipping the 21 bytes of its category leads to the length byte, 7, and the text "Second?".
  EXPECT_EQ(ReadFile(Path("mques.dat")).substr(bank.size() + 21, 8), "\x07Second?");
  EXPECT_EQ(ReadFile(Path("ques.tmp")), "<missing>");
  EXPECT_EQ(ReadFile(Path("ques.add")), "<missing>");
}

}  // namespace
