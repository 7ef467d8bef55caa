/*
 * Tests the entry parser and the kind checks on small texts made here, then runs both over the
 * question files in the source tree. ParseAll turns a whole text into entries, and the tests look
 * at the flags and fields that come out. The file test therefore fails on bad question data as
 * well as on a fault in the code.
 */
#include "game/store/question_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Ends because a successful call takes at least one line off the view. One entry can be reused,
// since NextQuestionEntry resets it at the start of each call.
std::vector<QuestionEntry> ParseAll(std::string_view text) {
  std::vector<QuestionEntry> entries;
  QuestionEntry entry;
  while (NextQuestionEntry(text, entry)) entries.push_back(entry);
  return entries;
}

TEST(QuestionEntryTest, EntriesAreFiveLinesWithAnyLineEnd) {
  // The first entry ends its lines with CR LF and the second with LF alone, so both go through one
  // parse.
  const std::string text =
      "Cat\r\nQuestion one?\r\nT)rue or F)alse\r\nT\r\n--------------------\r\n"
      "Dog\nQuestion two?\nclue\nanswer\n--------------------\n"
      "\r\n\r\n";  // trailing blank lines are no entry
  std::vector<QuestionEntry> entries = ParseAll(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].record.Category, "Cat");
  EXPECT_EQ(entries[0].record.Question, "Question one?");
  EXPECT_EQ(entries[0].record.Clues, "T)rue or F)alse");
  EXPECT_EQ(entries[0].record.Answer, "T");
  EXPECT_EQ(entries[1].record.Answer, "answer");
  for (const QuestionEntry& entry : entries) {
    EXPECT_TRUE(entry.complete);
    EXPECT_TRUE(entry.separator_ok);
    EXPECT_FALSE(entry.cut);
  }
}

TEST(QuestionEntryTest, FaultsOfTheFormAreReported) {
  // Both lines are ten characters too long for their fields of 20 and 70, and what is kept must be
  // the front part.
  const std::string long_category(30, 'c');
  const std::string long_question(80, 'q');
  std::vector<QuestionEntry> cut = ParseAll(long_category + "\n" + long_question + "\nc\na\n--------------------\n");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_TRUE(cut[0].cut);
  EXPECT_EQ(cut[0].record.Category, long_category.substr(0, 20));
  EXPECT_EQ(cut[0].record.Question, long_question.substr(0, 70));

  // Seven hyphens still make a fifth line, so the entry is complete and only the separator is
  // wrong.
  std::vector<QuestionEntry> bad_separator = ParseAll("c\nq\nc\na\n-------\n");
  ASSERT_EQ(bad_separator.size(), 1u);
  EXPECT_TRUE(bad_separator[0].complete);
  EXPECT_FALSE(bad_separator[0].separator_ok);

  // A Ctrl-Z ends the text in the middle of the entry.
  std::vector<QuestionEntry> short_entry = ParseAll("c\nq\n\x1A" "c\na\n--------------------\n");
  // The literal is in two pieces because a hex escape would take the following "c" as another
  // digit. Two lines come before the Ctrl-Z, so an entry is returned, but not a complete one.
  ASSERT_EQ(short_entry.size(), 1u);
  EXPECT_FALSE(short_entry[0].complete);
}

TEST(QuestionEntryTest, QuestionsMustFitTheirKind) {
  struct Case {
    QuestionKind kind;
    const char* clues;
    const char* answer;
    bool fits;
  };
  // Each row that must fail breaks one rule in particular: "True" is four characters where one is
  // allowed, "3" is a choice's text and not its letter, and "Nile " has five characters against
  // four asterisks. The last row has equal lengths, 0 and 0, and fails only because an answer is
  // required.
  const Case cases[] = {
      {QuestionKind::kMultipleChoice, "a) 1  b) 2  c) 3  d) 4", "c", true},
      {QuestionKind::kMultipleChoice, "a) 1  b) 2  c) 3  d) 4", "D", true},
      {QuestionKind::kMultipleChoice, "a) 1  b) 2  c) 3  d) 4", "e", false},
      {QuestionKind::kMultipleChoice, "a) 1  b) 2  c) 3  d) 4", "3", false},
      {QuestionKind::kMultipleChoice, "a) 1  b) 2  c) 3", "a", false},
      {QuestionKind::kTrueFalse, "T)rue or F)alse", "F", true},
      {QuestionKind::kTrueFalse, "T)rue or F)alse", "True", false},
      {QuestionKind::kFillInTheBlank, "***** ***", "Milky Way", true},
      {QuestionKind::kFillInTheBlank, "*********", "Milky Way", false},  // the blank must show
      {QuestionKind::kFillInTheBlank, "****", "Nile ", false},           // no trailing blank
      {QuestionKind::kFillInTheBlank, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clues) + " / " + c.answer);
    QuestionRecord record;
    record.Question = "Some question?";
    record.Clues = c.clues;
    record.Answer = c.answer;
    // Only whether there is a fault is compared, so the wording of the messages can change freely.
    EXPECT_EQ(QuestionFault(c.kind, record) == nullptr, c.fits);
  }
}

// The starter question set shipped with the game: every entry well formed and fitting its kind.
TEST(StarterQuestionsTest, EveryKindHasAtLeastThirtyGoodQuestions) {
  const std::pair<const char*, QuestionKind> files[] = {
      {"mques.txt", QuestionKind::kMultipleChoice},
      {"tques.txt", QuestionKind::kTrueFalse},
      {"fques.txt", QuestionKind::kFillInTheBlank},
  };
  for (const auto& [name, kind] : files) {
    SCOPED_TRACE(name);
    // Binary mode hands the line ends and any Ctrl-Z to the parser as they are stored.
    std::ifstream in(std::string(QUIZLORD_SOURCE_DIR) + "/questions/" + name, std::ios::binary);
    // A file that cannot be opened ends the whole test, so the files after it are not looked at.
    ASSERT_TRUE(in) << name;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<QuestionEntry> entries = ParseAll(text);
    EXPECT_GE(entries.size(), 30u);
    // Made anew for each file: a question may not come twice within a kind, but the same text
    // under two kinds passes.
    std::set<std::string> questions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const QuestionEntry& entry = entries[i];
      SCOPED_TRACE("entry " + std::to_string(i + 1) + ": " + std::string(entry.record.Question.view()));
      EXPECT_TRUE(entry.complete && entry.separator_ok && !entry.cut);
      EXPECT_FALSE(entry.record.Category.empty());
      const char* fault = QuestionFault(kind, entry.record);
      // The message is streamed only when the check fails, and then the pointer is not null.
      EXPECT_EQ(fault, nullptr) << fault;
      EXPECT_TRUE(questions.insert(std::string(entry.record.Question.view())).second) << "asked twice";
    }
  }
}

}  // namespace
