// Whole-screen fixtures: the local 80 x 25 screen written out as text and compared with a small
// file checked in beside the test (testdata/*.screen).
//
// A dump is a "-- text" block of the 25 rows (code page 437 as UTF-8, a NUL cell as a blank,
// the blanks at a row's end cut) and, with colours, a "-- foreground" and a "-- background"
// block of 25 rows of 80 hex digits, one a cell (the background digit carries the blink bit, 8).
//
// To write the fixtures afresh from what the code draws now, run the tests with
// QUIZLORD_WRITE_SCREENS=1 (each matching call then writes its file and succeeds), and read
// the change in `git diff` before committing it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

enum class ScreenParts { kText, kTextAndColours };

// `video` is the screen's 4000 bytes, character and attribute a cell, row by row.
std::string ScreenDump(std::string_view video, ScreenParts parts);

// Success when the dump of `video` is the fixture `fixture` (a path from the source tree's top,
// as "game/play/testdata/main_menu.screen"). A failure names each row that differs (block and
// row number), both versions of it and a line of carets under the columns that differ, and says
// how to rewrite the fixture. Used as EXPECT_TRUE(ScreenMatches(snapshot.video, fixture)).
::testing::AssertionResult ScreenMatches(std::string_view video, const std::string& fixture,
                                         ScreenParts parts = ScreenParts::kTextAndColours);

// The rows in which two dumps differ, as a failure of ScreenMatches shows them; "" when none.
std::string ScreenDifferences(const std::string& fixture_dump, const std::string& screen_dump);

// The UTF-8 of one code page 437 character (0 and 32 both a blank).
std::string_view Cp437Glyph(unsigned char ch);

}  // namespace testing_support
