/*
 * Drives whole turns with scripted keys and checks the screens, the score, the question counters
 * and the times. Each test queues its keys first, since PlayClaimedTurn runs the turn to its end.
 * The keyboard keeps a snapshot of the screen as each key is awaited, so an index into
 * keyboard.screens is the position of that key in the script. AnswerIsRight is also tested
 * directly, without a screen.
 */
#include "game/play/daily_turn.h"

#include <gtest/gtest.h>

#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::MakeQuestion;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::ScreenSnapshot;
using testing_support::WriteHostFile;
using testing_support::WriteQuestionBank;

class DailyTurnTest : public PlayTest {
 protected:
  DailyTurnTest() { WriteBanks("Shakespeare"); }

  // The turn as the P key plays it: its questions claimed, then asked.
  static void PlayClaimedTurn() {
    // ClaimTurnQuestions must fill the array before PlayTurn reads it; it also moves the question
    // counters, whatever the answers turn out to be.
    QuestionRecord questions[kQuestionKinds];
    ClaimTurnQuestions(questions);
    PlayTurn(questions);
  }

  // Each bank gets a single record, so the right keys are known: b, t and the given answer. A test
  // may call this again to replace what the constructor wrote.
  void WriteBanks(const std::string& fill_in_answer) {
    WriteQuestionBank("mques.dat", {MakeQuestion("Geography", "What is the capital of France?",
                                                 "a) Berlin  b) Paris  c) Rome  d) Madrid", "b")});
    WriteQuestionBank("tques.dat", {MakeQuestion("Science", "Water boils at 100 C at sea level.",
                                                 "T or F", "T")});
    WriteQuestionBank("fques.dat", {MakeQuestion("Literature", "Who wrote Hamlet?", "***********",
                                                 fill_in_answer)});
  }
};

TEST_F(DailyTurnTest, DrawsTheTurnScreenAndEachQuestionInItsPlace) {
  keyboard.Type("b\r t\r shakespeare\r ");
  PlayClaimedTurn();

  const ScreenSnapshot& first = keyboard.screens.at(0);  // waiting for the first answer
  EXPECT_EQ(first.At(8, 3, 8), "Category");
  EXPECT_EQ(first.Foreground(8, 3), 5);
  EXPECT_EQ(first.At(8, 4, 8), "────────");
  EXPECT_EQ(first.At(1, 1, 36), std::string(36, ' '));
  EXPECT_EQ(first.At(54, 10, 8), "version ");
  EXPECT_EQ(first.Foreground(54, 10), 2);
  EXPECT_EQ(first.At(63, 10, 4), "2.00");
  EXPECT_EQ(first.Foreground(63, 10), 12);
  EXPECT_EQ(first.Row(11), std::string(80, ' '));
  EXPECT_EQ(first.Row(12), std::string(80, ' '));

  // Nine logo rows, the version row and two blank rows put the first box at row 13; it is three
  // rows high, so the second starts at 16.
  for (int top : {13, 16}) {
    EXPECT_EQ(first.At(1, top, 10), "┌──────── ") << top;
    EXPECT_EQ(first.Foreground(1, top), 8);
    EXPECT_EQ(first.At(77, top, 1), "┐");
    EXPECT_EQ(first.At(1, top + 1, 1), "│");
    EXPECT_EQ(first.At(77, top + 1, 1), "│");
    EXPECT_EQ(first.At(1, top + 2, 1), "└");
    EXPECT_EQ(first.At(2, top + 2, 75), [] {
      std::string line;
      for (int i = 0; i < 75; ++i) line += "─";
      return line;
    }());
    EXPECT_EQ(first.At(77, top + 2, 1), "┘");
    int band = top == 13 ? 1 : 2;
    EXPECT_EQ(first.Background(2, top + 1), 0);
    EXPECT_EQ(first.Background(3, top + 1), band);
    EXPECT_EQ(first.Background(75, top + 1), band);
    EXPECT_EQ(first.Background(76, top + 1), 0);
  }
  EXPECT_EQ(first.At(11, 13, 11), "Question : ");
  EXPECT_EQ(first.Foreground(11, 13), 15);
  EXPECT_EQ(first.At(11, 16, 8), "Clues : ");
  EXPECT_EQ(first.At(10, 19, 14), "Your Answer : ");

  EXPECT_EQ(first.At(8, 5, 10), "Geography ");
  EXPECT_EQ(first.Foreground(8, 5), 12);
  EXPECT_EQ(first.At(4, 14, 31), "What is the capital of France? ");
  EXPECT_EQ(first.Foreground(4, 14), 14);
  EXPECT_EQ(first.Background(4, 14), 1);
  EXPECT_EQ(first.At(4, 17, 39), "a) Berlin  b) Paris  c) Rome  d) Madrid");
  EXPECT_EQ(first.Foreground(4, 17), 15);
  EXPECT_EQ(first.Background(4, 17), 2);

  // The fill-in question: its clue line starts at column 26; the earlier texts are blanked.
  const ScreenSnapshot& third = keyboard.screens.at(6);
  // Snapshot 6 waits for the first letter of the third answer: b, Enter, blank, t, Enter and blank
  // are keys 0-5.
  EXPECT_EQ(third.At(8, 5, 20), "Literature          ");
  EXPECT_EQ(third.At(4, 14, 71), "Who wrote Hamlet?" + std::string(54, ' '));
  EXPECT_EQ(third.At(4, 17, 33), std::string(22, ' ') + "***********");
  EXPECT_EQ(third.At(26, 19, 35), std::string(35, ' '));
}

TEST_F(DailyTurnTest, TheWholeScreenMatchesItsFixture) {
  // Only the snapshot before the first key is compared; the keys are there to let the turn finish.
  // A change to the layout needs a matching change to the fixture.
  keyboard.Type("b\r t\r shakespeare\r ");
  PlayClaimedTurn();
  EXPECT_TRUE(testing_support::ScreenMatches(keyboard.screens.at(0).video, "game/play/testdata/turn.screen"));
}

struct JudgingCase {
  const char* name;
  const char* keys;  // three answers, each followed by Enter and the key that dismisses the result
  std::int16_t correct;
};

class JudgingTest : public DailyTurnTest, public ::testing::WithParamInterface<JudgingCase> {};

TEST_P(JudgingTest, CountsRightAnswersAndAddsAThousandEach) {
  // Starting above zero shows that points are added to the old score: three right answers give
  // 3500, none leaves 500.
  Game().Player.Score = 500;
  keyboard.Type(GetParam().keys);
  PlayClaimedTurn();
  EXPECT_EQ(Turn().CorrectCount, GetParam().correct);
  EXPECT_EQ(Game().Player.Score, 500 + 1000 * GetParam().correct);
  for (int kind = 0; kind < kQuestionKinds; ++kind) EXPECT_EQ(Game().NextQuestion[kind], 1) << kind;
  // A key left over would mean that the turn asked for fewer keys than the script assumes.
  EXPECT_EQ(keyboard.pending(), 0u);
}

// A blank right after an Enter dismisses the result, while one typed before Enter is part of the
// answer. In the last case two bare Enters are asked again before b is right, one more before t is
// right, and the fill-in question takes its bare Enter as a wrong answer, which gives 2.
INSTANTIATE_TEST_SUITE_P(
    Answers, JudgingTest,
    ::testing::Values(JudgingCase{"AllRightInAnyCase", "B\r t\r sHAKESpeare\r ", 3},
                      JudgingCase{"LeadingBlankIsWrong", " b\r t\r Shakespeare\r ", 2},
                      JudgingCase{"TrailingBlankIsWrong", "b\r t \r Shakespeare \r ", 1},
                      JudgingCase{"AllWrong", "a\r f\r Marlowe\r ", 0},
                      JudgingCase{"EmptyLinesAskAgainExceptForFillIn", "\r\rb\r \rt\r \r ", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DailyTurnTest, AnEmptyFillInAnswerMatchesAnEmptyStoredAnswer) {
  WriteBanks("");
  keyboard.Type("b\r t\r \r ");
  PlayClaimedTurn();
  EXPECT_EQ(Turn().CorrectCount, 3);
}

TEST(AnswerIsRightTest, UpperCasesOnlyTheLettersAToZ) {
  EXPECT_TRUE(AnswerIsRight("paris", "PARIS"));
  EXPECT_TRUE(AnswerIsRight("New York 2", "NEW YORK 2"));
  // A hex escape takes in every hex digit that follows; t and T are none, so each escape here ends
  // after two digits.
  EXPECT_FALSE(AnswerIsRight("\x82t\x82", "\x90T\x90"));  // é is not É
  EXPECT_FALSE(AnswerIsRight("paris ", "PARIS"));
  EXPECT_FALSE(AnswerIsRight("pari", "PARIS"));
}

TEST_F(DailyTurnTest, AWrongAnswerShowsTheRightOneInCapitals) {
  WriteBanks("Shakespeare");
  keyboard.Type("a\r t\r marlowe\r ");
  PlayClaimedTurn();
  const ScreenSnapshot& wrong = keyboard.screens.at(2);  // the key after the first answer
  EXPECT_EQ(wrong.At(15, 21, 17), "INCORRECT ANSWER!");
  EXPECT_EQ(wrong.Foreground(15, 21), 12);
  EXPECT_EQ(wrong.Background(15, 21), 8);  // blinking
  EXPECT_EQ(wrong.At(15, 22, 41), "The correct answer is  B   < Hit a key! >");
  EXPECT_EQ(wrong.Foreground(38, 22), 10);

  const ScreenSnapshot& right = keyboard.screens.at(5);  // after the true/false answer
  EXPECT_EQ(right.At(15, 21, 32), "CORRECT ANSWER!   - - Hit a key!");
  EXPECT_EQ(right.At(15, 22, 46), std::string(46, ' '));  // the wrong answer's lines were blanked

  const ScreenSnapshot& last = keyboard.screens.back();
  EXPECT_EQ(last.At(15, 22, 35), "The correct answer is  SHAKESPEARE ");
}

TEST_F(DailyTurnTest, TheEndTimeIsTakenWhenTheThirdAnswerIsJudgedRight) {
  // The first two questions take 6 keys, the name 11 and Enter 1: 18 x 2.5 = 45 s. With the
  // dismissing key counted, the seconds would read 47.
  keyboard.ms_per_key = 2500;
  keyboard.Type("b\r t\r shakespeare\r ");
  PlayClaimedTurn();
  // 18 keys up to the third Enter at 2.5 s each; the dismissing key does not count.
  EXPECT_EQ(Turn().StartTime.minute, 0);
  EXPECT_EQ(Turn().StartTime.second, 0);
  EXPECT_EQ(Turn().EndTime.minute, 0);
  EXPECT_EQ(Turn().EndTime.second, 45);
}

TEST_F(DailyTurnTest, AWrongThirdAnswerKeepsTheOldEndTime) {
  // The script has 14 keys, 35 s in all, so minute 8 can only be the value set here.
  Turn().EndTime = {9, 8, 7, 6};
  keyboard.ms_per_key = 2500;
  keyboard.Type("b\r t\r hamlet\r ");
  PlayClaimedTurn();
  EXPECT_EQ(Turn().EndTime.hour, 9);
  EXPECT_EQ(Turn().EndTime.minute, 8);
  EXPECT_EQ(Turn().EndTime.second, 7);
}

TEST_F(DailyTurnTest, EachKindAsksItsNextQuestionAndWrapsAtTheEnd) {
  // Counter 1 selects Q1, whose answer is b; asking Q0 would make b wrong and the count 2. Counter
  // 5 lies past the end, so question 0 is asked and 1 is saved. The 2 saved for the two-question
  // bank is past its end as well: the wrap is applied when a question is claimed, not when the
  // counter is saved.
  WriteQuestionBank("mques.dat", {MakeQuestion("C", "Q0", "a) b) c) d)", "a"),
                                  MakeQuestion("C", "Q1", "a) b) c) d)", "b")});
  WriteHostFile("nquesm.dat", "1");
  WriteHostFile("nquest.dat", "5");  // past the end of a one-question bank
  keyboard.Type("b\r t\r shakespeare\r ");
  PlayClaimedTurn();
  EXPECT_EQ(Turn().CorrectCount, 3);
  EXPECT_EQ(ReadHostFile("nquesm.dat"), "2");
  EXPECT_EQ(ReadHostFile("nquest.dat"), "1");
  EXPECT_EQ(ReadHostFile("nquesf.dat"), "1");
}

}  // namespace
