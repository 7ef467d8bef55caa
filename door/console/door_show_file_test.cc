/*
 * Writes small files, types the answers ahead and reads the result off the local screen. The
 * numbered lines show how far a listing came, and the keys still pending show whether a prompt
 * took them. The cursor's row and column tell whether the prompt was erased and how many lines
 * were written.
 */
#include "door/console/door_show_file.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "platform/local/screen.h"
#include "tests/support/door_fixture.h"

namespace {

using testing_support::ScreenText;

constexpr const char* kPrompt = "<S>top, <N>onstop, <ENTER> to continue";

class DoorShowFileTest : public testing_support::DoorTest {
 protected:
  void WriteLines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
    WriteFile("text.asc", text);
  }
  // Every line written goes through the window; the lines seen are counted by their numbers.
  int LastLineShown() {
    // Searches upwards from row 23, the last row of the door's window, so the first match is the
    // newest line; 0 means that none is in view.
    for (int y = 23; y >= 1; --y) {
      std::string row = ScreenText(y);
      if (row.rfind("line ", 0) == 0) return std::stoi(row.substr(5));
    }
    return 0;
  }
};

TEST_F(DoorShowFileTest, UnpagedFileShowsEveryLine) {
  WriteLines(100);
  DoorShowFile("text.asc", false);
  EXPECT_EQ(LastLineShown(), 100);
  EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(DoorShowFileTest, PagedFileStopsEvery24LinesAndHonoursTheAnswers) {
  WriteLines(60);
  keyboard.Type("xn");  // x is ignored; n shows the rest without stopping
  DoorShowFile("text.asc", true);
  EXPECT_EQ(LastLineShown(), 60);
  EXPECT_EQ(keyboard.pending(), 0u);
}

TEST_F(DoorShowFileTest, StopLeavesThePromptStanding) {
  WriteLines(60);
  keyboard.Type("s");
  DoorShowFile("text.asc", true);
  EXPECT_EQ(LastLineShown(), 24);
  EXPECT_NE(ScreenText(platform::LocalScreen().AbsoluteCursorY()).find(kPrompt), std::string::npos);
}

TEST_F(DoorShowFileTest, EnterErasesThePromptEvenAtTheEnd) {
  WriteLines(24);
  keyboard.Type("\r");
  DoorShowFile("text.asc", true);
  EXPECT_EQ(LastLineShown(), 24);
  EXPECT_EQ(ScreenText(platform::LocalScreen().AbsoluteCursorY()).find(kPrompt), std::string::npos);
  // Erasing the 38 characters of the prompt takes the cursor from column 39 back to column 1,
  // although no further line follows.
  EXPECT_EQ(platform::LocalScreen().CursorX(), 1);
}

TEST_F(DoorShowFileTest, CtrlZEndsTheTextAndAMissingFileShowsNothing) {
  WriteFile("text.asc", "one\r\ntwo\x1a three\r\n");
  DoorShowFile("text.asc", false);
  EXPECT_EQ(ScreenText(1, 1, 4), "one ");
  EXPECT_EQ(ScreenText(2, 1, 7), "two    ");
  DoorShowFile("missing.asc", true);
  // Two lines were written, so the cursor is on row 3, and the missing file must not move it.
  EXPECT_EQ(platform::LocalScreen().CursorY(), 3);
}

TEST_F(DoorShowFileTest, EmptyFileWritesOneEmptyLine) {
  WriteFile("text.asc", "");
  DoorShowFile("text.asc", false);
  EXPECT_EQ(platform::LocalScreen().CursorY(), 2);
}

}  // namespace
