// The sysop menu through the main loop: who reaches it, the erase, the pointer reset, the exit.
#include "game/sysop/sysop_menu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/question_bank.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::DirectorySnapshot;
using testing_support::FileExists;
using testing_support::MakeQuestion;
using testing_support::MakePlayer;
using testing_support::PlayerFileBytes;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::TrimRight;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;
using testing_support::WriteTurnBanks;

class SysopMenuTest : public PlayTest {
 protected:
  SysopMenuTest() {
    Door().UserName = "the SYSOP";
    WriteOptions("0", "N", "0", "0", "0", 2);
    WriteTurnBanks();
    WritePlayerFile({MakePlayer("ZED", 12, 21, 2026, 5000, 4), MakePlayer("THE SYSOP", 12, 22, 2026, 1000, 1)});
    WriteHostFile("history.dat", "OLD\r\n100\r\nWIN\r\n50\r\n12\r\n22\r\n");
  }

  // The main loop after the day's game data was loaded; the exit code, or -1 when it returned.
  int RunMainLoop(const std::string& keys) {
    LoadGameData();
    keyboard.Type(keys);
    return PlayTest::RunMainLoop();
  }
};

TEST_F(SysopMenuTest, OnlyTheSysopReachesTheMenu) {
  struct Case {
    const char* name;
    bool reaches;
  };
  for (Case c : {Case{"The Sysop", true}, Case{"THE SYSOP", true}, Case{"The Sysop2", false}, Case{"Jane", false}}) {
    Game() = GameState{};
    keyboard.screens.clear();
    Door().UserName = c.name;
    EXPECT_EQ(RunMainLoop(c.reaches ? "sqE " : "sE "), -1) << c.name;
    EXPECT_EQ(keyboard.pending(), 0u) << c.name;
    // The screen at the key after S: the sysop menu, or still the main menu.
    const auto& after = keyboard.screens.at(1);
    EXPECT_EQ(after.At(26, 3, 15) == "Sysop Functions", c.reaches) << c.name;
  }
}

TEST_F(SysopMenuTest, TheMenuScreen) {
  Game().IsSysop = true;
  keyboard.Type("q");
  EXPECT_FALSE(SysopMenu());
  EXPECT_TRUE(testing_support::ScreenMatches(keyboard.screens.at(0).video, "game/sysop/testdata/sysop_menu.screen"));
}

TEST_F(SysopMenuTest, EraseEmptiesTheScoreboardAndTheSysopPlaysAgainTheSameDay) {
  // S, U and its key, U again (nothing left to delete) and its key, Q; P and the turn; E.
  EXPECT_EQ(RunMainLoop("su u q" "Pb\r t\r shakespeare\r  " "E "), -1);
  EXPECT_EQ(keyboard.pending(), 0u);
  for (int erase : {2, 4}) {
    EXPECT_EQ(keyboard.screens.at(static_cast<std::size_t>(erase)).At(35, 21, 26), "Successful, < Hit a key > ") << erase;
  }
  // Only the sysop's new record: a new player's first turn (DaysPlayed 1), three right answers
  // with no time passing (3000 + 2000 + 600).
  EXPECT_EQ(ReadHostFile("user.dat"), PlayerFileBytes({MakePlayer("THE SYSOP", 12, 22, 2026, 5600, 1)}));
  EXPECT_EQ(ReadHostFile("history.dat"), "OLD\r\n100\r\nWIN\r\n50\r\n12\r\n22\r\n");
}

TEST_F(SysopMenuTest, EraseKeepsTheRestOfTheWorkingRecord) {
  Game().IsSysop = true;
  Game().PlayedToday = true;
  Game().Player = MakePlayer("THE SYSOP", 12, 22, 2026, 1000, 7, 1);
  keyboard.Type("u q");
  SysopMenu();
  EXPECT_FALSE(FileExists("user.dat"));
  EXPECT_FALSE(Game().PlayedToday);
  EXPECT_EQ(Game().Player.Score, 0);
  EXPECT_EQ(Game().Player.DaysPlayed, 7);
  EXPECT_EQ(Game().Player.MakeupsToday, 1);
  EXPECT_EQ(TrimRight(testing_support::ScreenRow(21)), "");
}

struct PointerCase {
  const char* name;
  const char* keys;          // after R
  const char* file;
  const char* before;        // nullptr: no file
  const char* after;         // "<missing>" when there is no file afterwards
  const char* message;       // at (35, 21) before its key; nullptr when none is shown
  const char* asked;         // the question the next turn of the kind asks; nullptr: not checked
};

constexpr const char* kSuccessful = "Successful, < Hit a key > ";
constexpr const char* kNotANumber = "Not a whole number! < Hit a key > ";
constexpr const char* kOutOfRange = "Must be 0 to 32767! < Hit a key > ";

class PointerResetTest : public SysopMenuTest, public ::testing::WithParamInterface<PointerCase> {
 protected:
  // A multiple-choice bank of five: "Capital of France?", then "M1" to "M4".
  PointerResetTest() {
    std::vector<QuestionRecord> more;
    for (int i = 1; i <= 4; ++i) more.push_back(MakeQuestion("Cat", "M" + std::to_string(i), "a) b)", "a"));
    WriteTurnBanks(more);
  }
};

TEST_P(PointerResetTest, WritesAWholeNumberInRangeAndNothingElse) {
  const PointerCase& c = GetParam();
  if (c.before != nullptr) WriteHostFile(c.file, c.before);
  Game().IsSysop = true;
  keyboard.Type(std::string("r") + c.keys + "q");
  SysopMenu();
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(FileExists(c.file) ? ReadHostFile(c.file) : "<missing>", c.after);
  const auto& prompt = keyboard.screens.at(1);
  EXPECT_EQ(prompt.At(10, 4, 26), "Reset which Question file?");
  EXPECT_EQ(prompt.At(4, 5, 56), " <M>ultiple choice   <T>rue/False    <F>ill in the blank");
  if (c.message != nullptr) {
    const auto& shown = keyboard.screens.at(keyboard.screens.size() - 2);
    EXPECT_EQ(shown.At(4, 7, 47), "What do you want to reset the next_question to?");
    EXPECT_EQ(TrimRight(shown.At(35, 21, 45)), TrimRight(c.message));
    EXPECT_EQ(TrimRight(shown.Row(10)), "");  // no note: the bank is within a pointer's reach
  }
  if (c.asked != nullptr) {
    QuestionRecord questions[kQuestionKinds];
    ClaimTurnQuestions(questions);
    EXPECT_EQ(questions[0].Question, c.asked);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Typed, PointerResetTest,
    ::testing::Values(
        PointerCase{"M25", "M25\r ", "nquesm.dat", "3", "25\r\n", kSuccessful, nullptr},
        PointerCase{"MissingFileIsCreated", "t7\r ", "nquest.dat", nullptr, "7\r\n", kSuccessful, nullptr},
        PointerCase{"BlanksAround", "f 12 \r ", "nquesf.dat", "3", "12\r\n", kSuccessful, nullptr},
        PointerCase{"Zero", "M0\r ", "nquesm.dat", "3", "0\r\n", kSuccessful, "Capital of France?"},
        PointerCase{"LastRecord", "M4\r ", "nquesm.dat", "3", "4\r\n", kSuccessful, "M4"},
        PointerCase{"PlusSign", "M+2\r ", "nquesm.dat", "3", "2\r\n", kSuccessful, "M2"},
        PointerCase{"HighestPointer", "M32767\r ", "nquesm.dat", "3", "32767\r\n", kSuccessful, nullptr},
        PointerCase{"OnePastTheHighest", "M32768\r ", "nquesm.dat", "3", "3", kOutOfRange, "M3"},
        PointerCase{"Negative", "M-3\r ", "nquesm.dat", "3", "3", kOutOfRange, nullptr},
        PointerCase{"FiveDigitsTooMany", "M99999\r ", "nquesm.dat", "3", "3", kOutOfRange, nullptr},
        PointerCase{"FarBeyondThirtyTwoBits", "M99999999999999999999\r ", "nquesm.dat", "3", "3", kOutOfRange,
                    nullptr},
        PointerCase{"NotANumber", "Mabc\r ", "nquesm.dat", "3", "3", kNotANumber, nullptr},
        PointerCase{"DigitsThenLetters", "M12x\r ", "nquesm.dat", "3", "3", kNotANumber, nullptr},
        PointerCase{"OnlyASign", "M-\r ", "nquesm.dat", "3", "3", kNotANumber, nullptr},
        PointerCase{"NothingTyped", "M\r ", "nquesm.dat", nullptr, "<missing>", kNotANumber, nullptr},
        PointerCase{"UnknownFileKey", "x", "nquesm.dat", "3", "3", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A bank of more records than a pointer reaches (another tool's): the reset says which records
// are never asked, and sets the pointer all the same.
TEST_F(SysopMenuTest, ThePointerResetTellsOfRecordsNoPointerReaches) {
  struct Case {
    std::uintmax_t records;
    const char* note;  // at (4, 10)
  };
  const Case cases[] = {
      {32768, ""},
      {32769, "MQUES.DAT holds 32769 records; those from 32768 on are never asked."},
      {40000, "MQUES.DAT holds 40000 records; those from 32768 on are never asked."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    keyboard.screens.clear();
    std::filesystem::resize_file("mques.dat", c.records * kQuestionRecordSize);
    Game().IsSysop = true;
    keyboard.Type("rm32767\r q");
    SysopMenu();
    EXPECT_EQ(keyboard.pending(), 0u);
    const auto& typing = keyboard.screens.at(2);  // at the first key of the line
    if (*c.note == '\0') {
      EXPECT_EQ(TrimRight(typing.Row(10)), "");
    } else {
      EXPECT_EQ(TrimRight(typing.Row(10)), std::string(3, ' ') + c.note);
      EXPECT_EQ(typing.Foreground(4, 10), 14);
    }
    EXPECT_EQ(ReadHostFile("nquesm.dat"), "32767\r\n");
  }
}

TEST_F(SysopMenuTest, ExitToBbsShowsTheExitScreenAndEndsTheMainLoop) {
  // S, E, the exit screen's key: the loop ends without a second exit screen.
  EXPECT_EQ(RunMainLoop("sE "), -1);
  EXPECT_EQ(keyboard.pending(), 0u);
  ASSERT_EQ(keyboard.screens.size(), 3u);
  EXPECT_EQ(keyboard.screens[2].At(25, 5, 27), "I hope we see you tomorrow!");
}

TEST_F(SysopMenuTest, AddWithoutAKindChosenDoesNothingAndQuitStaysInTheGame) {
  LoadGameData();  // creates the lock file
  const std::string before = DirectorySnapshot();
  EXPECT_EQ(RunMainLoop("saEqE "), -1);
  EXPECT_EQ(keyboard.pending(), 0u);
  const auto& asked = keyboard.screens.at(2);
  EXPECT_EQ(asked.At(8, 21, 59), "Which question file?   MQUES.TXT   TQUES.TXT   FQUES.TXT   ");
  EXPECT_EQ(asked.Foreground(31, 21), 15);
  EXPECT_EQ(asked.Foreground(32, 21), 10);
  EXPECT_EQ(keyboard.screens.at(3).At(26, 3, 15), "Sysop Functions");  // the menu again
  EXPECT_EQ(keyboard.screens.at(5).At(25, 5, 27), "I hope we see you tomorrow!");
  EXPECT_EQ(DirectorySnapshot(), before);
}

}  // namespace
