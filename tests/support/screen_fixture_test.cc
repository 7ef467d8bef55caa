/*
 * Exercises the screen dump and its difference report on one made-up screen. Video builds the 4000
 * bytes afresh at each call, with its odd cells in the first and last position, so that a slip in
 * row or column order shows. The first test checks pieces of the dump against literal text; the
 * second matches it with the stored fixture, then alters two cells and reads the report.
 */
#include "tests/support/screen_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {
namespace {

// 80 x 25 blanks in grey on black, a corner at (1, 1) in yellow on blue and a "Z" at (80, 25)
// in white on blinking red.
std::string Video() {
  std::string video;
  for (int cell = 0; cell < 80 * 25; ++cell) video += " \x07";
  video.replace(0, 2, "\xC9\x1E");
  video.replace(video.size() - 2, 2, "Z\xCF");
  return video;
}

constexpr char kFixture[] = "tests/support/testdata/corners.screen";

TEST(ScreenFixtureTest, TheDumpHoldsEachCellsGlyphAndColours) {
  const std::string dump = ScreenDump(Video(), ScreenParts::kTextAndColours);
  const std::string grey(79, '7');
  const std::string black(79, '0');
  // The heading and its newline take 8 characters, so the search from 8 ends at the first row's
  // newline.
  EXPECT_EQ(dump.substr(0, dump.find('\n', 8) + 1), "-- text\n╔\n");
  EXPECT_NE(dump.find("\n\n                                                                               Z\n-- foreground\nE" +
                      grey + "\n"),
            std::string::npos);
  EXPECT_NE(dump.find(grey + "F\n-- background\n1" + black + "\n"), std::string::npos);
  // The last 81 characters are one row of 80 digits and its newline; attribute CF has background
  // digit C, red (4) plus blink (8).
  EXPECT_EQ(dump.substr(dump.size() - 81), black + "C\n");
  EXPECT_EQ(ScreenDump(Video(), ScreenParts::kText), dump.substr(0, dump.find("-- foreground")));
}

TEST(ScreenFixtureTest, ADifferenceNamesTheBlockAndTheRowAndMarksTheColumns) {
  EXPECT_TRUE(ScreenMatches(Video(), kFixture));
  const std::string dump = ScreenDump(Video(), ScreenParts::kTextAndColours);
  EXPECT_EQ(ScreenDifferences(dump, dump), "");
  std::string changed = Video();
  changed[(24 * 80 + 76) * 2 + 1] = '\x47';  // (77, 25): red background
  changed[(1 * 80 + 2) * 2] = 'x';           // (3, 2)
  const std::string message = ScreenDifferences(dump, ScreenDump(changed, ScreenParts::kTextAndColours));
  EXPECT_NE(message.find("text row 2:\n"
                         "  fixture: ||\n"
                         "  screen:  |  x|\n"
                         "              ^\n"),
            std::string::npos)
      << message;
  EXPECT_NE(message.find("background row 25:\n  fixture: |" + std::string(79, '0') + "C|\n  screen:  |" +
                         std::string(76, '0') + "400C|\n" + std::string(12 + 76, ' ') + "^\n"),
            std::string::npos)
      << message;
  // 0x47 keeps the foreground digit 7 and the 'x' replaces a character byte alone, so no
  // foreground row may be reported.
  EXPECT_EQ(message.find("foreground row"), std::string::npos) << message;
}

}  // namespace
}  // namespace testing_support
