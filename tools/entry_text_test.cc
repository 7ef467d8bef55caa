/*
 * Checks the conversion to and from code page 437 and the reading and writing of question entries.
 * The first test runs a table of short texts through Utf8ToCp437, good and refused. The others
 * pass whole entry texts to ReadEntryText: one that must read without a fault and list back the
 * same, and one whose faults must come out with the right entry, line and wording.
 */
#include "tools/entry_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cp437_text.h"

namespace {

TEST(Cp437TextTest, Utf8LinesBecomeStoredCharactersOrAFault) {
  struct Case {
    const char* utf8;
    bool ok;
    std::string cp437;  // what was converted (before the fault, if any)
    TextFault::Kind kind;
    char32_t code_point;
    std::size_t column;
  };
  // Columns count characters, not bytes: in "12 " followed by the euro sign, the sign is the
  // fourth character, so the column is 4.
  const Case cases[] = {
      {"Plain text", true, "Plain text", TextFault::Kind::kNone, 0, 0},
      {"Caf\xC3\xA9 \xC2\xA3 \xCE\xA9 \xE2\x96\x91", true, "Caf\x82 \x9C \xEA \xB0", TextFault::Kind::kNone, 0, 0},
      {"12 \xE2\x82\xAC", false, "12 ", TextFault::Kind::kNotInCp437, 0x20AC, 4},
      {"\xE2\x80\x99", false, "", TextFault::Kind::kNotInCp437, 0x2019, 1},
      {"a\tb", false, "a", TextFault::Kind::kControl, 0x09, 2},
      {"\xE2\x98\xBA", false, "", TextFault::Kind::kControl, 0x263A, 1},  // the glyph of byte 01h
      {"ab\xE9", false, "ab", TextFault::Kind::kNotUtf8, 0, 3},          // a code page byte, not UTF-8
      {"\xC0\xA9", false, "", TextFault::Kind::kNotUtf8, 0, 1},          // an overlong form
      {"\xED\xA0\x80", false, "", TextFault::Kind::kNotUtf8, 0, 1},      // a surrogate
      {"\xC3", false, "", TextFault::Kind::kNotUtf8, 0, 1},              // cut short
  };
  for (const Case& c : cases) {
    std::string cp437;
    TextFault fault;
    EXPECT_EQ(Utf8ToCp437(c.utf8, cp437, fault), c.ok) << c.utf8;
    // Compared for refused texts too, as the characters before the fault must remain in the
    // output.
    EXPECT_EQ(cp437, c.cp437) << c.utf8;
    EXPECT_EQ(fault.kind, c.kind) << c.utf8;
    if (!c.ok) {
      EXPECT_EQ(fault.column, c.column) << c.utf8;
      // For kNotUtf8 there is no decoded character to compare, so only the kind and the column
      // matter.
      if (c.kind != TextFault::Kind::kNotUtf8) {
        EXPECT_EQ(fault.code_point, c.code_point) << c.utf8;
      }
    }
  }
  EXPECT_EQ(Cp437ToUtf8Text("Caf\x82 \x9C \xEA"), "Caf\xC3\xA9 \xC2\xA3 \xCE\xA9");
}

TEST(EntryTextTest, EntriesAreStoredInCodePage437AndListedBackTheSame) {
  // The e after \xA9 is written \x65 because a hex escape takes in all hex digits that follow it.
  // The first entry uses CR LF and the second LF, so both line ends are covered.
  const std::string text =
      "\xEF\xBB\xBF"  // a byte-order mark, as some editors write
      "Cuisine\r\nWhich dish is a cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65?\r\na) Dessert  b) Soup  c) Bread  d) Fish\r\n"
      "a\r\n--------------------\r\n"
      "M\xC3\xBCsik\nWho wrote \"F\xC3\xBCr Elise\"?\na) Bach  b) Beethoven  c) Haydn  d) Liszt\nb\n"
      "--------------------\n\n\n";
  std::vector<QuestionRecord> records;
  std::vector<EntryFault> faults;
  const QuestionKind kind = QuestionKind::kMultipleChoice;
  // The message reads faults[0] only when the assertion fails, and a false result means that at
  // least one fault was added.
  ASSERT_TRUE(ReadEntryText(text, &kind, records, faults)) << faults[0].text;
  // The blank lines after the second separator must not make a third entry.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Question, "Which dish is a cr\x8Ame br\x96l\x82\x65?");
  EXPECT_EQ(records[1].Category, "M\x81sik");
  // The listing ends its lines with LF, so the second entry, typed that way, must come back byte
  // for byte.
  EXPECT_EQ(EntryText(records[1]),
            "M\xC3\xBCsik\nWho wrote \"F\xC3\xBCr Elise\"?\na) Bach  b) Beethoven  c) Haydn  d) Liszt\nb\n"
            "--------------------\n");
}

TEST(EntryTextTest, FaultsNameTheEntryAndLine) {
  const std::string twenty_e = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "\xC3\xA9";  // 40 bytes, 20 stored characters
    return s;
  }();
  const std::string seventy_one(71, 'q');
  const std::string text =
      twenty_e + "\nQ?\nT  or  F\nT\n--------------------\n"             // entry 1: fits
      "Money\nWhat is 12 \xE2\x82\xAC in cents?\nT  or  F\nT\n--------------------\n"  // 2: line 7
      + twenty_e + "x\n" + seventy_one + "\nT  or  F\nT\n--------------------\n"     // 3: lines 11, 12
      "Cat\nQ?\nT  or  F\nyes\n--------------------\n"                   // 4: not T or F
      "Cat\nQ?\nT  or  F\nT\n-------------------\n"                     // 5: line 25
      "Cat\nQ?\n";                                                        // 6: cut short
  std::vector<QuestionRecord> records;
  std::vector<EntryFault> faults;
  const QuestionKind kind = QuestionKind::kTrueFalse;
  EXPECT_FALSE(ReadEntryText(text, &kind, records, faults));
  // A faulty entry still gives a record, the one cut short included.
  EXPECT_EQ(records.size(), 6u);
  struct Expected {
    int entry;
    int line;
    std::string text;
  };
  const std::vector<Expected> expected = {
      {2, 7, "\"\xE2\x82\xAC\" (U+20AC) is not in code page 437"},
      {3, 11, "the category is 21 characters, more than 20"},
      {3, 12, "the question is 71 characters, more than 70"},
      {4, 16, "the answer is not T or F"},
      {5, 25, "the fifth line is not the 20 hyphens"},
      {6, 26, "fewer than five lines"},
  };
  // Must stop the test on a mismatch, since the loop below indexes faults by the expected count.
  ASSERT_EQ(faults.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(faults[i].entry, expected[i].entry) << i;
    EXPECT_EQ(faults[i].line, expected[i].line) << i;
    EXPECT_EQ(faults[i].text, expected[i].text) << i;
  }
}

}  // namespace
