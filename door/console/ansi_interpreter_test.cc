/*
 * Bytes are fed to the interpreter, and the cursor, attribute and cells of the local screen are
 * compared with the expected result. A table covers short sequences one by one; the later tests
 * cover cut sequences, the colours the door writes, the setters that skip the text, an overlong
 * parameter run and block copies. The interpreter's state outlives a single feed, so the table
 * loop and the setter comparison begin each run with a fresh AnsiState.
 */
#include "door/console/ansi_interpreter.h"

#include <gtest/gtest.h>

#include "door/console/door_output.h"
#include "platform/local/screen.h"
#include "tests/support/door_fixture.h"

namespace {

using testing_support::ScreenText;

class AnsiInterpreterTest : public testing_support::DoorTest {
 protected:
  // Goes round AnsiInterpretText and its writing by the stretch, so each byte takes the path
  // through the state machine.
  void Feed(std::string_view text) {
    for (char ch : text) AnsiInterpretChar(static_cast<std::uint8_t>(ch));
  }
  platform::Screen& screen() { return platform::LocalScreen(); }
};

struct SequenceCase {
  const char* name;
  int start_x, start_y;
  std::string_view input;
  int end_x, end_y;
  int attribute;     // expected attribute, starting from 07h
  // The start row is compared even when the cursor ends on another, and only over as many cells as
  // the string has characters.
  const char* row;   // expected first characters of the start row, or nullptr
};

// Each case starts on a window filled with dots, so what is cleared or shown stands out.
const SequenceCase kSequences[] = {
    {"clear screen", 5, 5, "\x1b[2J", 1, 1, 0x07, "     "},
    {"J without 2 does nothing", 5, 5, "\x1b[J\x1b[0J", 5, 5, 0x07, "....."},
    {"m without parameter does nothing", 1, 1, "\x1b[1m\x1b[m", 1, 1, 0x0F, nullptr},
    {"0m resets", 1, 1, "\x1b[1;5;44m\x1b[0m", 1, 1, 0x07, nullptr},
    {"empty parameter after 1 reads as 0", 1, 1, "\x1b[1;m", 1, 1, 0x07, nullptr},
    {"bright yellow on blue", 1, 1, "\x1b[1;33;44m", 1, 1, 0x1E, nullptr},
    {"foreground keeps bright and blink", 1, 1, "\x1b[5;1m\x1b[31m", 1, 1, 0x8C, nullptr},
    {"green on cyan", 1, 1, "\x1b[32;46m", 1, 1, 0x32, nullptr},
    {"cyan on green", 1, 1, "\x1b[36;42m", 1, 1, 0x23, nullptr},
    {"magenta on black", 1, 1, "\x1b[35;40m", 1, 1, 0x05, nullptr},
    {"row and column", 1, 1, "\x1b[5;10H", 10, 5, 0x07, nullptr},
    {"row only", 7, 1, "\x1b[5H", 1, 5, 0x07, nullptr},
    {"row and semicolon do not move", 7, 2, "\x1b[5;H", 7, 2, 0x07, nullptr},
    {"semicolon after bracket drops and shows the rest", 1, 1, "\x1b[;5H", 3, 1, 0x07, "5H..."},
    {"row outside the window leaves the cursor", 4, 4, "\x1b[24;1H", 4, 4, 0x07, nullptr},
    {"up past the top is ignored", 3, 2, "\x1b[3A", 3, 2, 0x07, nullptr},
    {"up by zero does not move", 3, 2, "\x1b[0A", 3, 2, 0x07, nullptr},
    {"moves by counts", 10, 10, "\x1b[2A\x1b[3B\x1b[4C\x1b[5D", 9, 11, 0x07, nullptr},
    {"single-step moves", 10, 10, "\x1b[A\x1b[C\x1b[C\x1b[B\x1b[D", 11, 10, 0x07, nullptr},
    {"question mark drops and shows the rest", 1, 1, "\x1b[?7h", 3, 1, 0x07, "7h..."},
    {"clear to end of line", 3, 1, "\x1b[K", 3, 1, 0x07, "..   "},
    {"0K does nothing", 3, 1, "\x1b[0K", 3, 1, 0x07, "....."},
    {"restore before any save goes home", 9, 9, "\x1b[u", 1, 1, 0x07, nullptr},
    {"save and restore", 9, 9, "\x1b[s\x1b[1;1H\x1b[u", 9, 9, 0x07, nullptr},
    {"ESC and a letter show both", 1, 1, "\x1bx", 3, 1, 0x07, "\x1bx..."},
    {"ESC ESC shows one and waits", 1, 1, "\x1b\x1b[1m", 2, 1, 0x0F, "\x1b...."},
    {"NUL is ignored", 1, 1, std::string_view("\0", 1), 1, 1, 0x07, "....."},
    {"tab in column 1", 1, 1, "\t", 9, 1, 0x07, "        ."},
    {"tab in column 8", 8, 1, "\t", 9, 1, 0x07, "....... ."},
    {"tab in column 9", 9, 1, "\t", 17, 1, 0x07, nullptr},
    {"backspace erases to the left", 4, 1, "\b", 3, 1, 0x07, ".. .."},
    {"delete erases to the left", 4, 1, "\x7f", 3, 1, 0x07, ".. .."},
    {"backspace in column 1 does nothing", 1, 1, "\b", 1, 1, 0x07, "....."},
    {"form feed clears", 5, 5, "\x0c", 1, 1, 0x07, "     "},
    {"home without parameters", 5, 5, "\x1b[H", 1, 1, 0x07, nullptr},
    {"unknown letter after bracket is dropped", 1, 1, "\x1b[zab", 3, 1, 0x07, "ab..."},
};

TEST_F(AnsiInterpreterTest, SequencesActOnTheWindow) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    // Drops a half-read sequence and the saved position of the case before; "restore before any
    // save" relies on the saved position being 1,1 again.
    LocalAnsiState() = AnsiState{};
    // Rows 24 and 25 stay outside the window, which is what makes ESC "[24;1H" a move the screen
    // ignores.
    screen().SetWindow(1, 1, 80, 23);
    screen().set_attribute(0x07);
    for (int i = 0; i < 80 * 23; ++i) screen().WriteChar('.');
    // Comes after the fill, since writing the 1840 dots moves the cursor.
    screen().GotoXY(c.start_x, c.start_y);
    Feed(c.input);
    EXPECT_EQ(screen().CursorX(), c.end_x);
    EXPECT_EQ(screen().CursorY(), c.end_y);
    EXPECT_EQ(screen().attribute(), c.attribute);
    if (c.row != nullptr) {
      std::string expected(c.row);
      EXPECT_EQ(ScreenText(c.start_y, 1, static_cast<int>(expected.size())), expected);
    }
  }
}

TEST_F(AnsiInterpreterTest, SequenceSplitAcrossWritesIsStillRecognised) {
  // The second cut falls inside the number 33, so its digits must wait in `pending` until the m
  // arrives. The A after the m is ordinary text and takes the new colour.
  Feed("\x1b[1");
  Feed(";3");
  Feed("3;44mA");
  EXPECT_EQ(testing_support::ScreenAttribute(1, 1), 0x1E);
  EXPECT_EQ(ScreenText(1, 1, 2), "A ");
}

TEST_F(AnsiInterpreterTest, EveryColourSequenceReadsBackIntoItsAttribute) {
  // The counter is an int because a std::uint8_t could not reach 256 and the loop would not end.
  for (int attribute = 0; attribute < 256; ++attribute) {
    // Starting again from 07h keeps the bits of one value from helping the next: for 00h the
    // sequence itself has to clear the foreground.
    screen().set_attribute(0x07);
    Feed(AnsiColorSequence(static_cast<std::uint8_t>(attribute)));
    EXPECT_EQ(screen().attribute(), attribute) << "attribute " << attribute;
  }
}

// The screen and the interpreter as a piece of output has left them.
struct Outcome {
  std::string cells;
  int x, y, attribute;
  // Shows a difference in state that has not reached the screen yet.
  std::string pending;
  bool operator==(const Outcome&) const = default;
};

// The door's own colour and position sequences, set without being read, leave the screen as
// reading them does, also in the middle of another sequence (whose end they then are) and for
// positions the screen refuses or the sequence cannot spell.
TEST_F(AnsiInterpreterTest, TheDoorsOwnSequencesLeaveTheScreenAsReadingThemDoes) {
  struct Position {
    int x, y;
  };
  // These stop in each state of the interpreter: plain text, after ESC, after the bracket, and
  // among parameters both after a semicolon and inside a number. After the last, the ESC of a fed
  // sequence only ends the first one, and the rest appears as text.
  const char* const kBefore[] = {"", "\x1b", "\x1b[", "\x1b[1;", "\x1b[12"};
  const std::uint8_t kAttributes[] = {0x07, 0x1E, 0x8C, 0xFF, 0x00};
  // Positions with a 0 or 81 pass AnsiGotoXY and are left to the screen; -1 and 70000 are refused
  // by AnsiGotoXY itself, so the text is fed instead.
  const Position kPositions[] = {{1, 1}, {4, 13}, {80, 23}, {0, 5}, {81, 2}, {5, 0}, {-1, 3}, {70000, 2}};
  auto run = [&](const char* before, auto act) {
    LocalAnsiState() = AnsiState{};
    screen().SetWindow(1, 1, 80, 23);
    screen().set_attribute(0x07);
    screen().ClearWindow();
    // None of the listed positions is 10,10, so a move made and a move ignored leave different
    // cursors.
    screen().GotoXY(10, 10);
    Feed(before);
    act();
    Feed("z");  // what the interpreter makes of the next byte shows its state
    const std::uint8_t* video = screen().video_memory();
    // The length is given because cells can hold zero bytes, such as the attribute 00h, which
    // would end a C string early.
    return Outcome{std::string(reinterpret_cast<const char*>(video), platform::Screen::kBytes), screen().CursorX(),
                   screen().CursorY(), screen().attribute(), std::string(LocalAnsiState().pending.view())};
  };
  for (const char* before : kBefore) {
    SCOPED_TRACE(std::string("after \"") + before + "\"");
    for (std::uint8_t attribute : kAttributes) {
      const std::string_view sequence = AnsiColorSequence(attribute);
      // Feeding the text after a false return is what the setters ask of their callers. The second
      // run starts from the same screen and always feeds, so it serves as the reference.
      EXPECT_EQ(run(before, [&] { if (!AnsiSetAttribute(attribute)) Feed(sequence); }),
                run(before, [&] { Feed(sequence); }))
          << "attribute " << int(attribute);
    }
    for (const Position& p : kPositions) {
      // The row is spelled before the column, the reverse of AnsiGotoXY's arguments.
      const std::string sequence = "\x1b[" + std::to_string(p.y) + ";" + std::to_string(p.x) + "H";
      EXPECT_EQ(run(before, [&] { if (!AnsiGotoXY(p.x, p.y)) Feed(sequence); }), run(before, [&] { Feed(sequence); }))
          << "position " << p.x << "," << p.y;
    }
  }
}

TEST_F(AnsiInterpreterTest, LongParameterRunIsDroppedWithoutHarm) {
  Feed("\x1b[");
  // These are 2000 characters. With 255 as the most a String keeps, 253 fit behind ESC "[", the
  // next one drops the sequence, and the other 1746 are shown as text.
  for (int i = 0; i < 1000; ++i) Feed("1;");
  Feed("mOK");
  // The run is dropped once it no longer fits; what follows is shown as text.
  EXPECT_NE(ScreenText(platform::LocalScreen().CursorY()).find("1;mOK"), std::string::npos);
  // The m arrived after the drop, so it was printed and changed no colour.
  EXPECT_EQ(platform::LocalScreen().attribute(), 0x07);
}

TEST_F(AnsiInterpreterTest, ScreenSaveAndRestoreCopyCellsOnly) {
  screen().GotoXY(1, 3);
  Feed("\x1b[1;31mhello");
  // 79 columns of two bytes each.
  std::uint8_t row[158];
  ScreenSave(1, 3, 79, 3, row);
  EXPECT_EQ(row[0], 'h');
  // From 07h, parameter 1 gives 0Fh and 31 then puts red in the low three bits: 0Ch.
  EXPECT_EQ(row[1], 0x0C);
  std::uint8_t whole[4000];
  ScreenSave(1, 1, 80, 25, whole);
  Feed("\x1b[2J");
  // Set after the clear, which sends the cursor home, so that 7,7 at the end shows the restore did
  // not move it.
  screen().GotoXY(7, 7);
  ScreenRestore(1, 1, 80, 25, whole);
  EXPECT_EQ(ScreenText(3, 1, 5), "hello");
  EXPECT_EQ(screen().CursorX(), 7);
  EXPECT_EQ(screen().CursorY(), 7);
}

}  // namespace
