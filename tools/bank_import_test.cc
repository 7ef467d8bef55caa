/*
 * Runs ImportTrivia on small JSON texts and on one fixture file, and checks the records, skips and
 * errors that come back. Fixture and OneEntry supply the JSON, and Import runs it and expects
 * success. Choices and RightChoice take the stored clues apart again, so the checks hold wherever
 * the seed puts the right answer. Tests that expect a refusal call ImportTrivia directly. The
 * tests share no state but the fixture, whose entry numbers and counts two of them rely on.
 */
#include "tools/bank_import.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A fixture that cannot be opened gives an empty text, which ImportTrivia refuses, so the failure
// shows in Import. Binary mode hands the bytes over unchanged.
std::string Fixture() {
  std::ifstream in(std::string(QUIZLORD_SOURCE_DIR) + "/tools/testdata/trivia.json", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The four choices of clues "a) ...  b) ...  c) ...  d) ..." (either gap), or none when the
// clues are not of that form.
std::vector<std::string> Choices(const std::string& clues) {
  // With "a) W  b) Tu  c) Tn  d) Tg", the first label ends at 3 and "b) " is found at 6. The piece
  // between is "W" and two blanks, which is trimmed to "W", and the next round starts at 6.
  std::vector<std::string> choices;
  std::size_t at = 0;
  for (char letter = 'a'; letter <= 'd'; ++letter) {
    const std::string label = std::string(1, letter) + ") ";
    // From b on, `at` is where find met the label, so this comparison can only fail for a missing
    // "a) " at the very start. `at` is never past the end of the clues, which compare would answer
    // with an exception.
    if (clues.compare(at, label.size(), label) != 0) return {};
    at += label.size();
    const std::string next = letter < 'd' ? std::string(1, static_cast<char>(letter + 1)) + ") " : "";
    // The first match ends the choice, so a test's choices must not contain the label that follows
    // them, such as "b) " inside choice a. The last choice has no label after it and runs to the
    // end.
    std::size_t end = next.empty() ? clues.size() : clues.find(next, at);
    if (end == std::string::npos) return {};
    // The piece still has the gap at its end. Trimming it makes one blank and two blanks give the
    // same choice.
    std::string choice = clues.substr(at, end - at);
    while (!choice.empty() && choice.back() == ' ') choice.pop_back();
    choices.push_back(choice);
    at = end;
  }
  return choices;
}

// The text of the choice that the record's answer letter names.
std::string RightChoice(const QuestionRecord& record) {
  const std::vector<std::string> choices = Choices(std::string(record.Clues.view()));
  // The checks come before the index below, which needs four choices and a letter a-d. When they
  // fail, the returned text matches no expected answer and shows the clues and letter in the
  // test's message.
  if (choices.size() != 4 || record.Answer.size() != 1 || record.Answer[0] < 'a' || record.Answer[0] > 'd') {
    return "<clues " + std::string(record.Clues.view()) + ", answer " + std::string(record.Answer.view()) + ">";
  }
  return choices[static_cast<std::size_t>(record.Answer[0] - 'a')];
}

// EXPECT rather than ASSERT, since an ASSERT cannot leave a function that returns a value. After a
// refusal the caller still gets a result, so tests assert its sizes before they index into it.
ImportResult Import(const std::string& json, const TriviaBanks& existing = {}, std::uint32_t seed = 1) {
  ImportResult result;
  std::string error;
  EXPECT_TRUE(ImportTrivia(json, existing, seed, result, error)) << error;
  return result;
}

// The fields go in as raw JSON, so callers write their own quotes, commas and escapes.
std::string OneEntry(const std::string& fields) { return "{\"results\":[{" + fields + "}]}"; }

TEST(BankImportTest, TheFixtureGivesTheRightRecordsLettersAndCounts) {
  const ImportResult result = Import(Fixture());

  struct Expected {
    const char* category;
    const char* question;  // code page 437 bytes
    const char* right;
    // A set, because the order of the choices depends on the seed.
    std::set<std::string> choices;
  };
  // Stored texts have one byte for each character: \x81 is the u with two dots and \xEA the omega
  // of code page 437.
  const Expected multiple[] = {
      {"Science & Nature", "What is the chemical symbol for the metallic element \"Tungsten\"?", "W",
       {"W", "Tu", "Tn", "Tg"}},
      {"Video Games", "Which of these games was released first?", "Pong", {"Pong", "Tetris", "Doom", "Myst"}},
      {"Geography", "In which country is Z\x81rich?", "Switzerland", {"Switzerland", "Austria", "Germany", "Belgium"}},
      {"Science: Physics", "Which unit has the symbol \xEA?", "Ohm", {"Ohm", "Volt", "Ampere", "Watt"}},
  };
  // Stops the test on a wrong count, as the loop indexes the records by the expected list.
  ASSERT_EQ(result.added.multiple_choice.size(), std::size(multiple));
  for (std::size_t i = 0; i < std::size(multiple); ++i) {
    const QuestionRecord& record = result.added.multiple_choice[i];
    EXPECT_EQ(record.Category, multiple[i].category);
    EXPECT_EQ(record.Question, multiple[i].question);
    EXPECT_EQ(RightChoice(record), multiple[i].right);
    const std::vector<std::string> choices = Choices(std::string(record.Clues.view()));
    EXPECT_EQ(std::set<std::string>(choices.begin(), choices.end()), multiple[i].choices) << record.Clues.view();
    EXPECT_NE(record.Clues.view().find("  b) "), std::string_view::npos) << "two blanks between choices";
  }

  struct ExpectedTrueFalse {
    const char* category;
    const char* question;
    const char* answer;
  };
  const ExpectedTrueFalse true_false[] = {
      {"General Knowledge", "The Great Wall of China is visible from the Moon.", "F"},
      {"Science: Computers", "\"HTML\" stands for Hypertext Markup Language.", "T"},
      {"Entertainment: Books", "Shakespeare's Hamlet is set in Denmark.", "T"},  // 20: kept whole
  };
  ASSERT_EQ(result.added.true_false.size(), std::size(true_false));
  for (std::size_t i = 0; i < std::size(true_false); ++i) {
    const QuestionRecord& record = result.added.true_false[i];
    EXPECT_EQ(record.Category, true_false[i].category);
    EXPECT_EQ(record.Question, true_false[i].question);
    EXPECT_EQ(record.Clues, "T  or  F");
    EXPECT_EQ(record.Answer, true_false[i].answer);
  }

  // Four multiple-choice records, three true/false records and these three skips account for
  // entries 1 to 10.
  ASSERT_EQ(result.skipped.size(), 3u);
  EXPECT_EQ(result.skipped[0].entry, 5);
  EXPECT_EQ(result.skipped[0].reason, SkipReason::kQuestionTooLong);
  EXPECT_EQ(result.skipped[1].entry, 7);
  EXPECT_EQ(result.skipped[1].reason, SkipReason::kNotStorable);
  // The detail quotes the character in UTF-8, since it has no code page 437 byte to be shown by.
  EXPECT_EQ(result.skipped[1].detail, "in the question: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437");
  EXPECT_EQ(result.skipped[2].entry, 10);
  // No bank is passed in here, so entry 10 can only repeat a question from earlier in the same
  // file.
  EXPECT_EQ(result.skipped[2].reason, SkipReason::kInBankAlready);
  // Going through every reason also catches an entry counted under a wrong one, not just a missing
  // count.
  for (int r = 0; r < kSkipReasons; ++r) {
    const auto reason = static_cast<SkipReason>(r);
    const int expected = reason == SkipReason::kQuestionTooLong || reason == SkipReason::kNotStorable ||
                                 reason == SkipReason::kInBankAlready
                             ? 1
                             : 0;
    EXPECT_EQ(result.skipped_by_reason[r], expected) << SkipReasonText(reason);
  }
}

TEST(BankImportTest, EveryEncodingOfTheFileGivesTheSameRecord) {
  // "Zürich's" and "&" in each of the forms the database hands out.
  struct Case {
    const char* name;
    const char* type;
    const char* category;
    const char* question;
    const char* correct;
    const char* wrong;
  };
  // Each case becomes a file of its own, so the encoding has to be recognised from that single
  // entry. In the base64 case the type is encoded too. The two URL cases differ in how they write
  // a blank, %20 or +.
  const Case cases[] = {
      {"html", "boolean", "Arts &amp; Culture", "Z&uuml;rich&#039;s old town is a &#x22;UNESCO&quot; site.",
       "False", "True"},
      {"raw utf-8", "boolean", "Arts & Culture", "Z\xC3\xBCrich's old town is a \\\"UNESCO\\\" site.", "False",
       "True"},
      {"url3986", "boolean", "Arts%20%26%20Culture", "Z%C3%BCrich%27s%20old%20town%20is%20a%20%22UNESCO%22%20site.",
       "False", "True"},
      {"url legacy", "boolean", "Arts+%26+Culture", "Z%C3%BCrich%27s+old+town+is+a+%22UNESCO%22+site.", "False",
       "True"},
      {"base64", "Ym9vbGVhbg==", "QXJ0cyAmIEN1bHR1cmU=", "WsO8cmljaCdzIG9sZCB0b3duIGlzIGEgIlVORVNDTyIgc2l0ZS4=",
       "RmFsc2U=", "VHJ1ZQ=="},
  };
  for (const Case& c : cases) {
    const std::string json = OneEntry(std::string("\"type\":\"") + c.type + "\",\"category\":\"" + c.category +
                                      "\",\"question\":\"" + c.question + "\",\"correct_answer\":\"" + c.correct +
                                      "\",\"incorrect_answers\":[\"" + c.wrong + "\"]");
    const ImportResult result = Import(json);
    ASSERT_EQ(result.added.true_false.size(), 1u) << c.name;
    const QuestionRecord& record = result.added.true_false[0];
    EXPECT_EQ(record.Category, "Arts & Culture") << c.name;
    // One expected text for all cases: named, decimal and hexadecimal entities, UTF-8 bytes and
    // escaped quotes must all end as the same stored characters.
    EXPECT_EQ(record.Question, "Z\x81rich's old town is a \"UNESCO\" site.") << c.name;
    EXPECT_EQ(record.Answer, "F") << c.name;
  }
}

TEST(BankImportTest, FieldsAreMeasuredInStoredCharacters) {
  // Eight bytes in the file but one when stored: 70 of them are 560 bytes of JSON and still a
  // question of 70 characters.
  const std::string e_acute = "&eacute;";
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    const char* name;
    std::string category;
    std::string question;
    std::string correct;
    std::string wrong;  // three, as JSON
    bool added;
    // Only compared when `added` is false; the {} in the other cases is a filler.
    SkipReason reason;
    const char* stored_category;
  };
  const std::string wrong = "\"b\",\"c\",\"d\"";
  // Each choice takes its text and a label of 3. Four of 13 make 64, so 67 with single blanks and
  // 70 with double ones. Four of 14 make 68, and already 71 with single blanks, which is refused.
  // "Entertainment: Music" is exactly 20 and keeps its group, while "Japanese Anime & Manga" is
  // still 22 without one.
  const Case cases[] = {
      {"70 accented letters fit the question", "Cat", repeat(e_acute, 70), "a", wrong, true, {}, "Cat"},
      {"71 do not", "Cat", repeat(e_acute, 71), "a", wrong, false, SkipReason::kQuestionTooLong, ""},
      {"20 accented letters fit the category", repeat("\xC3\xA9", 20), "Q?", "a", wrong, true, {},
       "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82"},
      {"a group name is dropped", "Entertainment: Board Games", "Q?", "a", wrong, true, {}, "Board Games"},
      {"a category of 20 keeps its group", "Entertainment: Music", "Q?", "a", wrong, true, {},
       "Entertainment: Music"},
      {"still too long without the group", "Entertainment: Japanese Anime & Manga", "Q?", "a", wrong, false,
       SkipReason::kCategoryTooLong, ""},
      {"choices that fit with one blank between them", "Cat", "Q?", repeat("x", 13),
       "\"" + repeat("y", 13) + "\",\"" + repeat("z", 13) + "\",\"" + repeat("w", 13) + "\"", true, {}, "Cat"},
      {"choices that fit with no gap", "Cat", "Q?", repeat("x", 14),
       "\"" + repeat("y", 14) + "\",\"" + repeat("z", 14) + "\",\"" + repeat("w", 14) + "\"", false,
       SkipReason::kChoicesTooLong, ""},
  };
  for (const Case& c : cases) {
    const ImportResult result =
        Import(OneEntry("\"type\":\"multiple\",\"category\":\"" + c.category + "\",\"question\":\"" + c.question +
                        "\",\"correct_answer\":\"" + c.correct + "\",\"incorrect_answers\":[" + c.wrong + "]"));
    ASSERT_EQ(result.added.multiple_choice.size(), c.added ? 1u : 0u) << c.name;
    if (c.added) {
      EXPECT_EQ(result.added.multiple_choice[0].Category, c.stored_category) << c.name;
      EXPECT_EQ(RightChoice(result.added.multiple_choice[0]), c.correct) << c.name;
    } else {
      ASSERT_EQ(result.skipped.size(), 1u) << c.name;
      EXPECT_EQ(result.skipped[0].reason, c.reason) << c.name;
    }
  }
}

TEST(BankImportTest, EntriesThatCannotBeStoredAreSkippedByReason) {
  struct Case {
    const char* name;
    std::string fields;
    SkipReason reason;
  };
  // None of these entries has a category, and the boolean ones may have no wrong answers. Other
  // tests add entries like that, so neither is the cause of a skip here.
  const Case cases[] = {
      {"no question", "\"type\":\"boolean\",\"correct_answer\":\"True\",\"incorrect_answers\":[\"False\"]",
       SkipReason::kNotAnEntry},
      {"a number as question", "\"type\":\"boolean\",\"question\":7,\"correct_answer\":\"True\",\"incorrect_answers\":[]",
       SkipReason::kNotAnEntry},
      {"another type", "\"type\":\"text\",\"question\":\"Q?\",\"correct_answer\":\"x\",\"incorrect_answers\":[]",
       SkipReason::kUnknownType},
      {"two wrong answers",
       "\"type\":\"multiple\",\"question\":\"Q?\",\"correct_answer\":\"a\",\"incorrect_answers\":[\"b\",\"c\"]",
       SkipReason::kNotFourChoices},
      {"neither true nor false",
       "\"type\":\"boolean\",\"question\":\"Q?\",\"correct_answer\":\"Maybe\",\"incorrect_answers\":[\"True\"]",
       SkipReason::kNotTrueOrFalse},
      {"an unknown entity",
       "\"type\":\"boolean\",\"question\":\"Q&bogus;?\",\"correct_answer\":\"True\",\"incorrect_answers\":[]",
       SkipReason::kUnknownEntity},
      {"a character with a control byte",
       "\"type\":\"boolean\",\"question\":\"Tab\\there?\",\"correct_answer\":\"True\",\"incorrect_answers\":[]",
       SkipReason::kNotStorable},
      {"an empty wrong answer",
       "\"type\":\"multiple\",\"question\":\"Q?\",\"correct_answer\":\"a\",\"incorrect_answers\":[\"b\",\" \",\"d\"]",
       SkipReason::kEmptyText},
      {"a blank question", "\"type\":\"boolean\",\"question\":\"  \",\"correct_answer\":\"True\",\"incorrect_answers\":[]",
       SkipReason::kEmptyText},
  };
  for (const Case& c : cases) {
    const ImportResult result = Import(OneEntry(c.fields));
    EXPECT_TRUE(result.added.multiple_choice.empty() && result.added.true_false.empty()) << c.name;
    ASSERT_EQ(result.skipped.size(), 1u) << c.name;
    EXPECT_EQ(result.skipped[0].reason, c.reason) << c.name;
    // The counters are indexed by the enum's value, so the order of SkipReason and the size
    // kSkipReasons must stay in step.
    EXPECT_EQ(result.skipped_by_reason[static_cast<int>(c.reason)], 1) << c.name;
  }
  // A bad base64 text, in a file that the types show to be base64.
  const ImportResult bad = Import(
      "{\"results\":[{\"type\":\"Ym9vbGVhbg==\",\"question\":\"not*base64\",\"correct_answer\":\"VHJ1ZQ==\","
      "\"incorrect_answers\":[]}]}");
  ASSERT_EQ(bad.skipped.size(), 1u);
  EXPECT_EQ(bad.skipped[0].reason, SkipReason::kNotDecodable);
}

TEST(BankImportTest, TheRightAnswerTakesEveryPlace) {
  std::string json = "{\"results\":[";
  const int entries = 400;
  // The number makes each question different; equal ones would be skipped as already held and the
  // count below would fall short.
  for (int i = 0; i < entries; ++i) {
    if (i > 0) json += ",";
    json += "{\"type\":\"multiple\",\"question\":\"Question " + std::to_string(i) +
            "?\",\"correct_answer\":\"right\",\"incorrect_answers\":[\"w1\",\"w2\",\"w3\"]}";
  }
  json += "]}";
  for (std::uint32_t seed : {1u, 2u, 12345u}) {
    const ImportResult result = Import(json, {}, seed);
    ASSERT_EQ(result.added.multiple_choice.size(), static_cast<std::size_t>(entries));
    std::map<char, int> letters;
    for (const QuestionRecord& record : result.added.multiple_choice) {
      // Also makes sure that the answer is one letter a-d before its first character is counted.
      ASSERT_EQ(RightChoice(record), "right") << record.Clues.view();
      ++letters[record.Answer[0]];
    }
    // About 100 each; a fixed place, a place from only some letters or a strong bias fails.
    for (char letter = 'a'; letter <= 'd'; ++letter) {
      // A letter that never came up is read as 0 from the map and fails too.
      EXPECT_GT(letters[letter], 60) << "seed " << seed << " letter " << letter;
    }
    // Nor do the places simply cycle: some answer repeats the one before it.
    int repeats = 0;
    // Places going a, b, c, d in turn would give a perfect 100 each and pass the check above, but
    // no answer would equal the one before it.
    for (int i = 1; i < entries; ++i) {
      repeats += result.added.multiple_choice[i].Answer == result.added.multiple_choice[i - 1].Answer;
    }
    EXPECT_GT(repeats, 0) << "seed " << seed;
  }
}

TEST(BankImportTest, QuestionsTheBankHoldsAreNotAddedAgain) {
  TriviaBanks existing;
  // Only the question is filled in, so a match cannot depend on category, clues or answer. Each
  // question goes into the bank of its own kind, as the other bank is not searched for it.
  QuestionRecord held;
  held.Question = "The Great Wall of China is visible from the Moon.";
  existing.true_false.push_back(held);
  held.Question = "Which of these games was released first?";
  existing.multiple_choice.push_back(held);
  const ImportResult result = Import(Fixture(), existing);
  EXPECT_EQ(result.added.multiple_choice.size(), 3u);
  EXPECT_EQ(result.added.true_false.size(), 2u);
  // One for each held question, and one for entry 10, which the fixture repeats by itself.
  EXPECT_EQ(result.skipped_by_reason[static_cast<int>(SkipReason::kInBankAlready)], 3);
}

TEST(BankImportTest, TextThatIsNotTheFormatIsRefusedWhole) {
  // In turn: no text, JSON cut short, an array at the top, an object without "results", and
  // "results" that is not an array.
  for (const char* json : {"", "{\"results\": [", "[1, 2]", "{\"response_code\": 1}", "{\"results\": {}}"}) {
    ImportResult result;
    // A leftover entry put in beforehand, to show that a refusal empties the result instead of
    // leaving it as it was.
    result.skipped.push_back({});
    std::string error;
    EXPECT_FALSE(ImportTrivia(json, {}, 1, result, error)) << json;
    EXPECT_FALSE(error.empty()) << json;
    EXPECT_TRUE(result.skipped.empty() && result.added.multiple_choice.empty()) << json;
  }
}

TEST(BankImportTest, OnlyArraysAndObjectsCountTowardsTheNestingLimit) {
  const std::string brackets = "[[[{{{]]]}}}\\\"[[[";  // ends inside the text, after an escaped quote
  // The object and its "results" array are the first two levels, so 14 more reach the limit of 16.
  // The last case adds one array around them and comes to 17.
  const std::string deep = std::string(kMaxImportDepth - 2, '[') + std::string(kMaxImportDepth - 2, ']');
  struct Case {
    const char* name;
    std::string json;
    bool imported;
    std::size_t added;
  };
  // At the limit the file is accepted, yet nothing is added, because an array inside "results" is
  // not an entry.
  const Case cases[] = {
      {"brackets in a text", OneEntry("\"type\":\"boolean\",\"question\":\"" + brackets +
                                      "?\",\"correct_answer\":\"True\",\"incorrect_answers\":[]"),
       true, 1},
      {"as deep as allowed", "{\"results\":[" + deep + "]}", true, 0},
      {"one level more", "{\"results\":[[" + deep + "]]}", false, 0},
  };
  for (const Case& c : cases) {
    ImportResult result;
    std::string error;
    EXPECT_EQ(ImportTrivia(c.json, {}, 1, result, error), c.imported) << c.name << ": " << error;
    // The message has the 16 written out, so a change of kMaxImportDepth needs a change here as
    // well.
    EXPECT_EQ(error, c.imported ? "" : "nested deeper than the 16 levels an import takes") << c.name;
    ASSERT_EQ(result.added.true_false.size(), c.added) << c.name;
    if (c.added > 0) {
      // The backslash belonged to the JSON escape and is gone; the brackets are kept as plain
      // text.
      EXPECT_EQ(result.added.true_false[0].Question, "[[[{{{]]]}}}\"[[[?");
    }
  }
}

}  // namespace
