/*
 * Checks the time arithmetic by itself, then runs ScoreTurn() on the test keyboard and screen.
 * Keys are typed before the call because ScoreTurn() reads them while it runs. What stood on the
 * screen at the key is looked up in keyboard.screens, one entry for the one key read; what is
 * written after the key is read from the live screen.
 */
#include "game/play/turn_scoring.h"

#include <gtest/gtest.h>

#include "game/play/daily_turn.h"
#include "game/session/game_state.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::PlayTest;
using testing_support::ScreenAt;
using testing_support::ScreenRow;
using testing_support::TrimRight;

// The last field stays 0, as ComputeTimeBonus() doesn't look below seconds.
platform::TimeOfDay At(int hour, int minute, int second) { return {hour, minute, second, 0}; }

// With timed false, elapsed and points are placeholders that the test doesn't compare.
struct BonusCase {
  const char* name;
  platform::TimeOfDay start;
  platform::TimeOfDay end;
  bool timed;
  int elapsed;
  int points;
};

class TimeBonusTest : public ::testing::TestWithParam<BonusCase> {};

TEST_P(TimeBonusTest, ComesFromMinutesAndSeconds) {
  TimeBonus bonus = ComputeTimeBonus(GetParam().start, GetParam().end);
  EXPECT_EQ(bonus.timed, GetParam().timed);
  if (GetParam().timed) {
    EXPECT_EQ(bonus.elapsed, GetParam().elapsed);
    EXPECT_EQ(bonus.points, GetParam().points);
  }
}

// NextMinuteOver60 pins that the arithmetic doesn't clamp: 60 - 10 + 15 = 65 seconds, so (60 - 65)
// x 10 = -50. The two cases in different hours are refused before minutes are compared: HourChange
// although only 15 seconds passed, the other although its minutes and seconds alone would give 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeBonusTest,
    ::testing::Values(BonusCase{"SameMinute", At(10, 20, 10), At(10, 20, 40), true, 30, 300},
                      BonusCase{"NextMinute", At(10, 20, 50), At(10, 21, 20), true, 30, 300},
                      BonusCase{"NextMinuteOver60", At(10, 20, 10), At(10, 21, 15), true, 65, -50},
                      BonusCase{"TwoMinutesApart", At(10, 20, 10), At(10, 22, 5), false, 0, 0},
                      BonusCase{"HourChange", At(10, 59, 50), At(11, 0, 5), false, 0, 0},
                      BonusCase{"AnHourLaterInTheSameMinute", At(10, 20, 10), At(11, 20, 40), false, 0, 0},
                      BonusCase{"ExactlySixty", At(10, 20, 10), At(10, 21, 10), true, 60, 0},
                      BonusCase{"Zero", At(10, 20, 10), At(10, 20, 10), true, 0, 600},
                      BonusCase{"OneSecond", At(10, 20, 10), At(10, 20, 11), true, 1, 590},
                      BonusCase{"FiftyNine", At(10, 20, 0), At(10, 20, 59), true, 59, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// One line on the screen, but written in three parts, with the number in another colour.
const std::string kBonus300 = "And, you gain 300 extra points for answering in under 1 minute!";
const std::string kSorry = "     Sorry, you didn't get any time bonus points, it took";
// Compared from column 1, unlike the line above it: the line end after the first half puts the
// cursor at the start of row 10.
const std::string kSorryRow10 = "                    you longer than 1 minute to answer!";

// The amount in added is the 2000 for three right plus the time bonus, without the score the
// player started from.
struct ResultCase {
  const char* name;
  platform::TimeOfDay start;
  platform::TimeOfDay end;
  std::int32_t added;
  std::string row9;  // from column 10, trailing blanks dropped
  std::string row10;
};

// PlayTest is already a gtest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AllRightTest : public PlayTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(AllRightTest, AddsTheBonusesAndTellsThePlayer) {
  // Stands for three answers at 1000 each, which ScoreTurn() must leave as they are and only add
  // to.
  Game().Player.Score = 3000;
  Turn().CorrectCount = 3;
  Turn().StartTime = GetParam().start;
  Turn().EndTime = GetParam().end;
  // Answers the pause; the offer isn't made in this test, as the last check on the screen shows.
  keyboard.Type(" ");
  ScoreTurn();

  EXPECT_EQ(Game().Player.Score, 3000 + GetParam().added);
  ASSERT_EQ(keyboard.screens.size(), 1u);
  const auto& screen = keyboard.screens[0];
  EXPECT_EQ(screen.At(10, 5, 54), "     Congratulations, you answered all three correctly");
  // Column 15 is the "C" of the congratulation: the text starts at column 10 with five blanks.
  EXPECT_EQ(screen.Foreground(15, 5), 14);
  EXPECT_EQ(TrimRight(screen.Row(6)), "                          and get 2000 bonus points!");
  // From column 10, 71 columns reach column 80, so anything left behind at the end of the row is
  // seen too.
  EXPECT_EQ(TrimRight(screen.At(10, 9, 71)), GetParam().row9);
  EXPECT_EQ(TrimRight(screen.Row(10)), GetParam().row10);
  EXPECT_EQ(screen.At(30, 15, 16), " < Hit any key >");
}

// Thirty adds 2000 + (60 - 30) x 10 = 2300. SixtyFive adds 2000 alone: its -50 must not be taken
// off the score.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllRightTest,
    ::testing::Values(
        ResultCase{"Thirty", At(10, 20, 10), At(10, 20, 40), 2300, kBonus300, ""},
        ResultCase{"ThirtyOverTheMinute", At(10, 20, 50), At(10, 21, 20), 2300, kBonus300, ""},
        ResultCase{"SixtyFive", At(10, 20, 10), At(10, 21, 15), 2000, kSorry, kSorryRow10},
        ResultCase{"TwoMinutes", At(10, 20, 10), At(10, 22, 5), 2000, kSorry, kSorryRow10},
        ResultCase{"HourChange", At(10, 59, 50), At(11, 0, 5), 2000, kSorry, kSorryRow10},
        ResultCase{"ExactlySixty", At(10, 20, 10), At(10, 21, 10), 2000, "", ""},
        // The bonus line of 600 points is written over by the longer sorry line but its end.
        ResultCase{"ZeroWritesBothLines", At(10, 20, 10), At(10, 20, 10), 2600,
                   "     Sorry, you didn't get any time bonus points, it tookinute!", kSorryRow10}),
    [](const auto& info) { return std::string(info.param.name); });

struct SomeRightCase {
  std::int16_t correct;
  const char* text;
};

class SomeRightTest : public PlayTest, public ::testing::WithParamInterface<SomeRightCase> {};

// The score is an arbitrary number that must come out unchanged, even with two right answers, so
// that their points aren't counted twice.
TEST_P(SomeRightTest, ReportsThePointsAlreadyAdded) {
  Game().Player.Score = 1234;
  Turn().CorrectCount = GetParam().correct;
  keyboard.Type(" ");
  ScoreTurn();
  EXPECT_EQ(Game().Player.Score, 1234);
  const auto& screen = keyboard.screens.at(0);
  EXPECT_EQ(TrimRight(screen.At(10, 7, 70)), GetParam().text);
  // The count's digit: "You correctly answered " takes 23 columns from column 10, so it stands at
  // column 33, in its own colour.
  EXPECT_EQ(screen.Foreground(33, 7), 12);
  // Row 9 is where the time bonus is told; with fewer than three right nothing is said of it.
  EXPECT_EQ(TrimRight(screen.Row(9)), "");
}

INSTANTIATE_TEST_SUITE_P(Counts, SomeRightTest,
                         ::testing::Values(SomeRightCase{0, "You correctly answered 0 questions and gain 0 points!"},
                                           SomeRightCase{1, "You correctly answered 1 questions and gain 1000 points!"},
                                           SomeRightCase{2, "You correctly answered 2 questions and gain 2000 points!"}));

// The row14 text is the reply to the key, so it is looked for on the live screen and not in the
// one kept at the key.
struct OfferCase {
  const char* name;
  const char* allow;
  const char* key;
  std::string row14;
};

class OfferTest : public PlayTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferTest, AnswersTheOfferWithoutAFurtherPause) {
  Turn().CorrectCount = 1;
  Game().Options.AllowQuestions = GetParam().allow;
  keyboard.Type(GetParam().key);
  ScoreTurn();
  EXPECT_EQ(keyboard.screens.size(), 1u);
  EXPECT_EQ(keyboard.screens[0].At(20, 12, 39), "Do you wish to enter a question? (Y/N) ");
  // The offer is on row 12, and two line ends follow the key, which puts the reply on row 14.
  EXPECT_EQ(TrimRight(ScreenRow(14)), GetParam().row14);
  // Holds for the "y" case as well, since ScoreTurn() writes the option back in upper case.
  EXPECT_EQ(Game().Options.AllowQuestions, "Y");
  // Sixteen blanks where the pause's text would stand: the offer replaces the pause.
  EXPECT_EQ(ScreenAt(30, 15, 16), std::string(16, ' '));
}

// No case presses Y, which would go on into SubmitQuestion() and need further keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, OfferTest,
    ::testing::Values(OfferCase{"LowerYAndN", "y", "N", "       Writing Bulletins....."},
                      OfferCase{"UpperYAndLowerN", "Y", "n", "       Writing Bulletins....."},
                      OfferCase{"OtherKey", "Y", "x", "     Invalid selection, maybe next time!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayTest, NoOfferUnlessAllowQuestionsIsExactlyY) {
  for (const char* allow : {"yes", "N", ""}) {
    // The cases share one fixture: without this the count below would grow past 1, and screens[0]
    // would still be the first case's.
    keyboard.screens.clear();
    Game().Options.AllowQuestions = allow;
    Turn().CorrectCount = 0;
    keyboard.Type(" ");
    ScoreTurn();
    ASSERT_EQ(keyboard.screens.size(), 1u) << allow;
    EXPECT_EQ(keyboard.screens[0].At(30, 15, 16), " < Hit any key >") << allow;
    EXPECT_EQ(keyboard.screens[0].At(20, 12, 10), std::string(10, ' ')) << allow;
    // A refused value is left as it was; "yes" isn't shortened to "Y".
    EXPECT_EQ(Game().Options.AllowQuestions, allow);
  }
}

}  // namespace
