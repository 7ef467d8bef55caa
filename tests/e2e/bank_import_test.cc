// Questions imported by the sysop's bank tool into a game directory's banks, then asked in a
// turn of the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"

namespace {

using e2e::PtySession;
using e2e::ReadFile;
using e2e::Verdict;
using e2e::WriteFile;

// A backward search from position 0 can match only at the very start, so the rest of a long text
// is not searched.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The letter a-d whose choice on the clue row is `choice`, or '?'.
char LetterOf(const std::string& row, const std::string& choice) {
  for (char letter = 'a'; letter <= 'd'; ++letter) {
    const std::string labelled = std::string(1, letter) + ") " + choice;
    const std::size_t at = row.find(labelled);
    if (at == std::string::npos) continue;
    const std::size_t after = at + labelled.size();
    // The choice must end here, or a longer one with the same beginning would match. Looking for
    // "Niger" in "a) Nigeria  b) Niger", the a is passed over because an "i" follows, and b is
    // returned at the row's end.
    if (after >= row.size() || row[after] == ' ') return letter;
  }
  return '?';
}

// The bank tool adds questions to the banks of a fresh game directory, the position files are then
// set to imported ones, and the door, started in that directory, must ask them.
class BankImportTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = e2e::MakeGameDirectory(); }
  void TearDown() override { e2e::RemoveDirectory(directory_); }
  std::string directory_;
};

TEST_F(BankImportTest, ImportedQuestionsAreAskedInATurn) {
  // A question takes 234 bytes in either bank, so the size gives the number held before the
  // import.
  const std::size_t multiple_held = ReadFile(directory_ + "/mques.dat").size() / 234;
  const std::size_t true_false_held = ReadFile(directory_ + "/tques.dat").size() / 234;
  // With questions already there, the totals below show that the import adds to the bank instead
  // of replacing it.
  ASSERT_GT(multiple_held, 0u);

  // The tool runs inside the game directory, where its report and errors are also kept for the
  // checks below.
  const std::string command = "cd '" + directory_ + "' && '" + QUIZLORD_BANK_TOOL + "' import '" +
                              QUIZLORD_SOURCE_DIR + "/tools/testdata/trivia.json' >import.out 2>import.err";
  // Success is expected even though three entries are skipped.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(directory_ + "/import.err");
  const std::string report = ReadFile(directory_ + "/import.out");
  EXPECT_TRUE(StartsWith(report, "mques.dat: 4 questions added, " + std::to_string(multiple_held + 4) +
                                     " in all\ntques.dat: 3 questions added, " +
                                     std::to_string(true_false_held + 3) + " in all\n3 entries skipped:\n"))
      << report;

  // The next questions are the third imported M question and the second imported T question.
  WriteFile(directory_ + "/nquesm.dat", std::to_string(multiple_held + 2));
  // Positions count from 0: with 50 questions held, the three imported ones are 50 to 52, the
  // second is 51, and the turn must leave 52 in the file.
  WriteFile(directory_ + "/nquest.dat", std::to_string(true_false_held + 1));

  e2e::RunOptions options;
  options.directory = directory_;
  options.args = {"DOOR.CFG", "/L"};
  PtySession door(options);
  e2e::LogOnToMenu(door);
  const e2e::EmulatedTerminal& screen = door.screen();
  e2e::TurnDialogue turn(door);
  // The two escaped bytes are the UTF-8 form of ü, so the match also shows that the letter came
  // through the import and onto the screen.
  ASSERT_TRUE(turn.Start("p", "In which country is Z\xC3\xBCrich?"));
  EXPECT_EQ(screen.Row(5).substr(0, 16), "       Geography");
  EXPECT_TRUE(StartsWith(screen.Row(14), "│  In which country is Z\xC3\xBCrich?")) << screen.Row(14);
  // Taking the letter from the screen keeps the test free of the order in which the choices
  // appear.
  const char letter = LetterOf(screen.Row(17), "Switzerland");
  ASSERT_NE(letter, '?') << screen.Row(17);
  ASSERT_TRUE(turn.Answer(std::string(1, letter) + "\r", Verdict::kRight));

  ASSERT_TRUE(turn.Next("\"HTML\" stands for Hypertext Markup Language."));
  EXPECT_TRUE(StartsWith(screen.Row(17), "│  T  or  F")) << screen.Row(17);
  ASSERT_TRUE(turn.Answer("t\r", Verdict::kRight));

  // No position was set for the third question, so only its prompt is awaited; the turn has to be
  // finished to get back to the menu.
  ASSERT_TRUE(turn.Next("Your Answer :"));
  ASSERT_TRUE(turn.Answer("nobody knows\r", Verdict::kWrong));
  ASSERT_TRUE(turn.ToOffer());
  ASSERT_TRUE(turn.Decline());
  door.Type("E");
  ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << screen.Text();
  door.Type(" ");
  EXPECT_EQ(door.WaitForExit(), 0);

  // Each bank was asked one question, so each position is one further than the test set it. The
  // files are read only after the door has exited.
  EXPECT_EQ(ReadFile(directory_ + "/nquesm.dat"), std::to_string(multiple_held + 3));
  EXPECT_EQ(ReadFile(directory_ + "/nquest.dat"), std::to_string(true_false_held + 2));
}

}  // namespace
