// A player's question submission: the dialogue, the five-line entries it appends, and what it
// stores when the dialogue is left or cut off.
#include "game/play/question_submission.h"

#include <gtest/gtest.h>

#include <string>

#include "game/play/daily_turn.h"
#include "game/play/turn_scoring.h"
#include "game/session/game_state.h"
#include "game/store/submitted_question.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::DirectorySnapshot;
using testing_support::FileExists;
using testing_support::PlayTest;
using testing_support::ProgramEnded;
using testing_support::ReadHostFile;
using testing_support::TrimRight;
using testing_support::WriteHostFile;

// An entry takes five lines on disk, each ended by CR LF: the four parts, then the separator. A
// part left empty still gives its line, so the next entry begins where a reader expects it.
std::string Entry(const std::string& category, const std::string& question, const std::string& clues,
                  const std::string& answer) {
  return category + "\r\n" + question + "\r\n" + clues + "\r\n" + answer + "\r\n--------------------\r\n";
}

// The keys of a whole dialogue: the kind key, the four parts, the closing key.
std::string Dialogue(const std::string& kind, const std::string& category, const std::string& question,
                     const std::string& clues, const std::string& answer) {
  // The kind key and the closing space are read as single keys, so no return follows them. Each of
  // the four parts is read as a line and needs its own return, which also ends an empty part.
  return kind + category + "\r" + question + "\r" + clues + "\r" + answer + "\r" + " ";
}

// Files are compared after the dialogue returns or is cut off, so a session's end has to be turned
// into a plain result here instead of leaving the test.
class SubmissionTest : public PlayTest {
 protected:
  // Runs the dialogue; true when the program ended inside it.
  bool Submit() {
    try {
      SubmitQuestion();
    } catch (const ProgramEnded&) {
      // Only the program's end is expected here. Another exception passes through and fails the
      // test.
      return true;
    }
    return false;
  }
};

// Follows one multiple choice question from the menu to the file, checking the first and the last
// screen on the way.
TEST_F(SubmissionTest, WalksTheKindMenuAndTheFourPartsAndAppendsTheEntry) {
  keyboard.Type(Dialogue("m", "Sports", "Who won?", "a) me b) you c) us d) them", "a"));
  EXPECT_FALSE(Submit());
  // No key left over shows that the dialogue asked for just these: one kind, four lines and the
  // closing key.
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(ReadHostFile("mques.txt"), Entry("Sports", "Who won?", "a) me b) you c) us d) them", "a"));
  // Only the chosen kind's file is opened for appending, which would create it, so the other two
  // must not exist.
  EXPECT_FALSE(FileExists("tques.txt"));
  EXPECT_FALSE(FileExists("fques.txt"));

  // The first snapshot is taken when the kind key is read, before the menu is cleared away.
  const auto& menu = keyboard.screens.at(0);
  // The cursor starts at column 5 and the text brings twelve blanks of its own: 4 + 12 = 16
  // blanks, which puts the W at column 17, where the colour is checked below.
  EXPECT_EQ(TrimRight(menu.Row(3)), std::string(16, ' ') + "Which type of question do you want to enter?");
  EXPECT_EQ(TrimRight(menu.Row(4)), "    <M>ultiple Choice    <T>rue/False    <F>ill in the blank   <Q>uit");
  EXPECT_EQ(menu.Foreground(17, 3), 10);

  // The last snapshot belongs to the closing key, when all four parts and the thanks stand on one
  // screen.
  const auto& done = keyboard.screens.back();
  const std::string ruler70 = "    .........1.........2.........3.........4.........5.........6.........7";
  // Entry 0 is screen row 1. Rows 5 and 10 are the blank lines written after the category and the
  // question; no blank line follows the possible answers, so the answer's heading comes at once on
  // row 15. Rows 19 and 21 are skipped by cursor moves.
  const std::string expected[] = {
      "    Please enter the category  (20 characters or less)",
      "     Example:  Pot Luck, Sports, Entertainment, Science, etc.",
      "    .........1.........2",
      "    Sports",
      "",
      "             Please enter your question  (70 characters or less)",
      "    Example:  What is the phone number of the Trivia Tavern BBS?",
      ruler70,
      "    Who won?",
      "",
      "             Please enter the possible answers  (70 characters or less)",
      "    Example:  a) 555-0142  b) 1200  c) 2400  d) 9600",
      ruler70,
      "    a) me b) you c) us d) them",
      "               Please enter the answer  (70 characters or less)",
      "    Example:  a",
      ruler70,
      "    a",
      "",
      std::string(14, ' ') + "Thank you for entering a question",
      "",
      std::string(21, ' ') + " <Hit any key>",
  };
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(TrimRight(done.Row(row)), expected[row - 1]) << row;
  // Heading, example, ruler and typed text each have their colour. The category example is
  // indented by five blanks, the others by four, hence column 6 on row 2.
  EXPECT_EQ(done.Foreground(5, 1), 14);
  EXPECT_EQ(done.Foreground(6, 2), 15);
  EXPECT_EQ(done.Foreground(5, 3), 10);
  EXPECT_EQ(done.Foreground(5, 4), 15);
  EXPECT_EQ(done.Foreground(15, 20), 14);
}

// The second pass begins with the first pass's kind still in force, so its own key has to replace
// it. One key is upper case and one lower, as the menu takes both.
TEST_F(SubmissionTest, EachKindHasItsFileAndItsExamples) {
  struct KindCase {
    const char* key;
    const char* file;
    const char* question_example;
    const char* clues_example;
    const char* answer_example;
  };
  const KindCase kinds[] = {
      {"T", "tques.txt", "Example:  555-0142 is the phone number of the Trivia Tavern BBS?", "Example:  T  or  F",
       "Example:  T"},
      {"f", "fques.txt", "Example:  What is the phone number of the Trivia Tavern BBS?", "Example:  ********",
       "Example:  555-0142"},
  };
  for (const KindCase& k : kinds) {
    keyboard.screens.clear();
    keyboard.Type(Dialogue(k.key, "Cat", "Question", "Clues", "Answer"));
    EXPECT_FALSE(Submit());
    EXPECT_EQ(ReadHostFile(k.file), Entry("Cat", "Question", "Clues", "Answer")) << k.key;
    const auto& done = keyboard.screens.back();
    // Rows 7, 12 and 16 are the example lines of the question, the possible answers and the
    // answer. The category's example is the same for each kind and is left out.
    EXPECT_EQ(TrimRight(done.Row(7)), std::string("    ") + k.question_example) << k.key;
    EXPECT_EQ(TrimRight(done.Row(12)), std::string("    ") + k.clues_example) << k.key;
    EXPECT_EQ(TrimRight(done.Row(16)), std::string("    ") + k.answer_example) << k.key;
  }
}

TEST_F(SubmissionTest, PartsAreCutAt20And70AndEmptyPartsAreStoredEmpty) {
  const std::string category(30, 'c');
  // Eighty characters in all. The digits sit behind the seventieth, so a cut made too late would
  // show one of them in the file.
  const std::string question = std::string(70, 'q') + "0123456789";
  keyboard.Type(Dialogue("F", category, question, "", ""));
  EXPECT_FALSE(Submit());
  EXPECT_EQ(ReadHostFile("fques.txt"), Entry(std::string(20, 'c'), std::string(70, 'q'), "", ""));
}

// Q returns before the file is opened for appending, so not even an empty file may appear in the
// directory.
TEST_F(SubmissionTest, QuitAtTheKindMenuTouchesNoFile) {
  const std::string before = DirectorySnapshot();
  keyboard.Type("q");
  EXPECT_FALSE(Submit());
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(DirectorySnapshot(), before);
}

// The kind is kept in the game state, not in the dialogue, so it outlasts the first call. The menu
// is still drawn and still takes a key.
TEST_F(SubmissionTest, ALaterSubmissionStartsAtTheKindMenuAndAppends) {
  keyboard.Type(Dialogue("M", "One", "First?", "a) b) c) d)", "a"));
  EXPECT_FALSE(Submit());
  // An unknown key at the menu goes on with the kind chosen last.
  keyboard.Type(Dialogue("x", "Two", "Second?", "a) b) c) d)", "b"));
  EXPECT_FALSE(Submit());
  EXPECT_EQ(ReadHostFile("mques.txt"),
            Entry("One", "First?", "a) b) c) d)", "a") + Entry("Two", "Second?", "a) b) c) d)", "b"));
}

// With no kind in force yet, "x" and "?" each bring the menu back and "t" ends it: three menus, so
// three snapshots before the first part.
TEST_F(SubmissionTest, AnUnknownKeyBeforeAnyKindShowsTheKindMenuAgain) {
  keyboard.Type("x?" + Dialogue("t", "Cat", "Sky is blue?", "T  or  F", "T"));
  EXPECT_FALSE(Submit());
  // Fatal, because the loop below indexes the first three snapshots.
  ASSERT_GE(keyboard.screens.size(), 3u);
  for (int menu = 0; menu < 3; ++menu) {
    EXPECT_EQ(TrimRight(keyboard.screens[menu].Row(4)),
              "    <M>ultiple Choice    <T>rue/False    <F>ill in the blank   <Q>uit")
        << menu;
  }
  EXPECT_EQ(ReadHostFile("tques.txt"), Entry("Cat", "Sky is blue?", "T  or  F", "T"));
  for (const char* other : {"mques.txt", "fques.txt"}) EXPECT_FALSE(FileExists(other)) << other;
}

// The file is opened and closed once before the first prompt, which must leave an existing entry
// as it was. The new entry is written only after the closing key.
TEST_F(SubmissionTest, ASessionEndedDuringTheDialogueStoresNothing) {
  WriteHostFile("mques.txt", Entry("Old", "Kept?", "a) b) c) d)", "c"));
  // The keys stop before the answer is finished; the inactivity limit ends the session.
  keyboard.Type("m" "Cat\r" "Question\r" "a) b) c) d)\r" "an");
  EXPECT_TRUE(Submit());
  EXPECT_EQ(ReadHostFile("mques.txt"), Entry("Old", "Kept?", "a) b) c) d)", "c"));
}

// The literal is split after \x1a because the c and a of "came" are hex digits and would be taken
// into the escape.
TEST_F(SubmissionTest, ControlCharactersAreKeptOutOfTheStoredEntry) {
  // A line feed, a Ctrl-Z, an escape sequence, a tab and a Ctrl-B; then a second, plain entry.
  // (DEL never reaches a stored line: the line read takes it as a backspace.)
  keyboard.Type(Dialogue("F", "Spo\nrts", "Who \x1a" "came first?", "\x1b[2J*****\t", "Al\x02pha"));
  EXPECT_FALSE(Submit());
  keyboard.Type(Dialogue("F", "Pot Luck", "Next?", "****", "Beta"));
  EXPECT_FALSE(Submit());
  // Of the escape sequence only the escape character goes; "[2J" is printable and stays as plain
  // text.
  EXPECT_EQ(ReadHostFile("fques.txt"),
            Entry("Sports", "Who came first?", "[2J*****", "Alpha") + Entry("Pot Luck", "Next?", "****", "Beta"));

  // Every reader sees both entries.
  platform::TextFile file;
  ASSERT_EQ(file.OpenRead("fques.txt"), platform::kDosOk);
  SubmittedQuestion entry;
  // Both reads fill the same entry, so what is checked afterwards is the second one. A stored line
  // feed would have shifted its lines.
  ASSERT_TRUE(ReadSubmittedEntry(file, entry));
  ASSERT_TRUE(ReadSubmittedEntry(file, entry));
  EXPECT_EQ(entry.Question, "Next?");
  // The third read finds the end of the file, so nothing was stored beyond the two entries.
  EXPECT_FALSE(ReadSubmittedEntry(file, entry));
}

// The first Y answers the offer and the m after it answers the kind menu. No key may be left, so
// the turn asks for nothing more after the dialogue.
TEST_F(SubmissionTest, AYesAtTheOfferAfterATurnOpensTheDialogue) {
  Turn().CorrectCount = 1;
  Game().Options.AllowQuestions = "Y";
  keyboard.Type("Y" + Dialogue("m", "Cat", "Question?", "a) b) c) d)", "d"));
  ScoreTurn();
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(ReadHostFile("mques.txt"), Entry("Cat", "Question?", "a) b) c) d)", "d"));
}

}  // namespace
