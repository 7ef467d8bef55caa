#include "door/sysop/door_chat.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "door/console/ansi_interpreter.h"
#include "door/console/door_output.h"
#include "door/multitask/multitasker.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/sysop/sysop_keys.h"
#include "platform/host/host.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::FakeSleeper;
using testing_support::ScreenAttribute;
using testing_support::ScreenText;

const std::string kEsc = "\x1b";

std::string Extended(std::uint8_t scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

// What reaches the chat, in order: keys of the sysop, bytes of the caller, or a look at the
// local screen (the chat's screen is gone once the chat has ended).
struct Step {
  enum Kind { kSysop, kCaller, kLook, kHangUp } kind;
  std::string bytes;
};

Step Sysop(std::string keys) { return {Step::kSysop, std::move(keys)}; }
Step Caller(std::string bytes) { return {Step::kCaller, std::move(bytes)}; }
Step Look() { return {Step::kLook, {}}; }
Step HangUp() { return {Step::kHangUp, {}}; }

struct Shot {
  std::string rows[26];  // absolute rows 1-25
  int attributes[26][81];
  int cursor_x;
  int cursor_y;
};

Shot TakeShot() {
  Shot shot{};
  for (int y = 1; y <= 25; ++y) {
    shot.rows[y] = ScreenText(y);
    for (int x = 1; x <= 80; ++x) shot.attributes[y][x] = ScreenAttribute(x, y);
  }
  shot.cursor_x = platform::LocalScreen().CursorX();
  shot.cursor_y = platform::LocalScreen().CursorY();
  return shot;
}

std::string Row(std::string text) { return text + std::string(80 - text.size(), ' '); }

// A remote caller at 38400 bps; each step reaches the chat once everything before it has
// been read, so the two sides take turns exactly as the script says.
class ChatTest : public testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    InstallSysopKeys();
    OpenRemote();
    Door().StartTime = {10, 0, 0};
    Door().AnsiEnabled = true;
    ChatActive = false;
    MultitaskerKind = kMultitaskerHostOs;  // a key read that waits gives the fake clock its turn
    current = this;
    sleeper.on_wait = [](FakeSleeper&) { current->ReleaseNext(); };
  }
  void TearDown() override {
    current = nullptr;
    SerialTest::TearDown();
  }

  // Runs the chat on `script`; the exit code when the program ended, -1 when the chat returned.
  int Chat(std::vector<Step> script) {
    script_ = std::move(script);
    next_ = 0;
    idle_after_script_ = 0;
    return RunUntilExit([] { DoorChat(); });
  }

  void ReleaseNext() {
    if (keyboard.pending() > 0 || wire.unread() > 0 || ComCharReady()) return;
    while (next_ < script_.size()) {
      const Step& step = script_[next_++];
      if (step.kind == Step::kLook) {
        shots.push_back(TakeShot());
        continue;
      }
      if (step.kind == Step::kHangUp) {
        wire.carrier = false;
        return;
      }
      if (step.kind == Step::kSysop) {
        keyboard.Type(step.bytes);
      } else {
        wire.Feed(step.bytes);
        DeliverFed();
      }
      return;
    }
    // The script is used up and the chat still waits: it did not end when it should have.
    if (++idle_after_script_ > 10000) throw testing_support::ProgramEnded{-2};
  }

  std::vector<Shot> shots;
  static ChatTest* current;

 private:
  std::vector<Step> script_;
  std::size_t next_ = 0;
  int idle_after_script_ = 0;
};

ChatTest* ChatTest::current = nullptr;

TEST_F(ChatTest, SplitScreenShowsBothSidesInTheirColours) {
  ASSERT_EQ(Chat({Sysop("Hi"), Caller("Yo!"), Sysop("\rabc\bd"), Caller("\rab\b"), Caller(kEsc), Sysop("z"),
                  Look(), Sysop(kEsc)}),
            -1);
  // A form feed for BBS terminals, then the clear and home that a VT-style terminal obeys.
  EXPECT_EQ(Sent().rfind("\x0c\x1b[2J\x1b[H\x1b[11;1H", 0), 0u);
  ASSERT_EQ(shots.size(), 1u);
  const Shot& s = shots[0];
  std::string bar(80, '\xCD');
  bar.replace(32, 13, "[ Chat Mode ]");
  EXPECT_EQ(s.rows[11], bar);
  EXPECT_EQ(s.attributes[11][1], 0x0E);
  EXPECT_EQ(s.attributes[11][33], 0x0E);  // "["
  EXPECT_EQ(s.attributes[11][35], 0x0A);  // the title
  EXPECT_EQ(s.attributes[11][45], 0x0E);  // "]"
  EXPECT_EQ(s.rows[1], Row("Hi"));
  // The caller's ESC is no end of the chat; it reaches the screen like any key.
  EXPECT_EQ(s.rows[2].substr(0, 4), "abdz");
  EXPECT_EQ(s.rows[12], Row("Yo!"));
  EXPECT_EQ(s.rows[13].substr(0, 1), "a");
  EXPECT_EQ(s.attributes[1][1], 0x0F);
  EXPECT_EQ(s.attributes[12][1], 0x0B);
  EXPECT_EQ(s.cursor_x, 5);
  EXPECT_EQ(s.cursor_y, 2);
  EXPECT_FALSE(ChatActive);
}

struct WrapCase {
  const char* name;
  Step::Kind side;
  std::string typed;
  int row;  // the row typed on first
  std::string first;
  std::string second;
  int cursor_x;  // after the typing
};

TEST_F(ChatTest, WordWrapAtTheRightMargin) {
  const WrapCase cases[] = {
      {"the partial word moves down with the new key", Step::kSysop, std::string(70, 'a') + " bcdefghij", 1,
       std::string(70, 'a'), "bcdefghij", 10},
      {"a row without spaces goes on with the new key", Step::kSysop, std::string(79, 'a') + "bc", 1,
       std::string(79, 'a'), "bc", 3},
      {"a space in column 79 starts the next row", Step::kSysop, std::string(78, 'a') + " x", 1,
       std::string(78, 'a'), "x", 2},
      {"a space as the 80th key starts an empty row", Step::kSysop, std::string(79, 'a') + " ", 1,
       std::string(79, 'a'), "", 1},
      {"the caller's half wraps the same way", Step::kCaller, "ab " + std::string(76, 'c') + "de", 12, "ab",
       std::string(76, 'c') + "de", 79},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    shots.clear();
    ASSERT_EQ(Chat({{c.side, c.typed}, Look(), Sysop(kEsc)}), -1);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].rows[c.row], Row(c.first));
    EXPECT_EQ(shots[0].rows[c.row + 1], Row(c.second));
    EXPECT_EQ(shots[0].cursor_x, c.cursor_x);
    EXPECT_EQ(shots[0].cursor_y, c.row + 1);
  }
}

struct ScrollCase {
  Step::Kind side;
  int first_row;
};

TEST_F(ChatTest, EleventhLineScrollsTheHalfKeepingItsLastFour) {
  for (const ScrollCase& c : {ScrollCase{Step::kSysop, 1}, ScrollCase{Step::kCaller, 12}}) {
    SCOPED_TRACE(c.first_row);
    shots.clear();
    std::string typed;
    for (int line = 1; line <= 10; ++line) typed += "line " + std::to_string(line) + "\r";
    typed += "line 11";
    ASSERT_EQ(Chat({{c.side, typed}, Look(), Sysop(kEsc)}), -1);
    ASSERT_EQ(shots.size(), 1u);
    const Shot& s = shots[0];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.rows[c.first_row + i], Row("line " + std::to_string(7 + i)));
    EXPECT_EQ(s.rows[c.first_row + 4], Row("line 11"));
    for (int i = 5; i < 10; ++i) EXPECT_EQ(s.rows[c.first_row + i], Row("")) << "row " << c.first_row + i;
    EXPECT_EQ(s.cursor_y, c.first_row + 4);
    EXPECT_EQ(s.rows[11].substr(32, 13), "[ Chat Mode ]") << "the bar stays";
  }
}

TEST_F(ChatTest, EndingPutsTheGameScreenBackOnBothSides) {
  DoorSetColor(14, 1);
  DoorGotoXY(5, 3);
  DoorWrite("Your answer:");
  DoorSetColor(15, 4);
  DoorGotoXY(20, 3);
  const Shot before = TakeShot();
  Sent();
  ASSERT_EQ(Chat({Sysop("hello"), Caller("hi"), Sysop(kEsc)}), -1);
  const Shot after = TakeShot();
  for (int y = 1; y <= 22; ++y) EXPECT_EQ(after.rows[y], before.rows[y]) << "row " << y;
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(after.attributes[3][x], before.attributes[3][x]) << "column " << x;
  EXPECT_EQ(after.cursor_x, 20);
  EXPECT_EQ(after.cursor_y, 3);
  EXPECT_EQ(DoorForeground(), 15);
  EXPECT_EQ(DoorBackground(), 4);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("\x1b[0;1;33;44mYour answer:"), std::string::npos);
  const std::string tail = "\x1b[0;1;37;41m \b\x1b[3;20H";
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);
  EXPECT_FALSE(ChatActive);
}

TEST_F(ChatTest, SysopKeysInsideAChat) {
  setenv("COMSPEC", "/bin/sysop-shell", 1);
  // F10 starts no second chat (its ESC would leave this one waiting); Alt-D runs the shell and
  // comes back to the chat, whose cursor and side are as they were.
  ASSERT_EQ(Chat({Sysop("ab"), Sysop(Extended(platform::scan::kF10)), Sysop("c"),
                  Sysop(Extended(platform::scan::kAltD)), Sysop("d"), Look(), Sysop(kEsc)}),
            -1);
  unsetenv("COMSPEC");
  ASSERT_EQ(programs.runs.size(), 1u);
  EXPECT_EQ(programs.runs[0].program, "/bin/sysop-shell");
  EXPECT_EQ(programs.runs[0].command_line, "");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[1], Row("abcd"));
  EXPECT_EQ(shots[0].rows[11].substr(32, 13), "[ Chat Mode ]");
  EXPECT_EQ(shots[0].attributes[1][4], 0x0F);

  EXPECT_EQ(Chat({Sysop("x"), Sysop(Extended(platform::scan::kF9))}), 0) << "F9 ends the door";
}

TEST_F(ChatTest, AfterAFunctionKeyTheNextKeyOfEitherSideIsTheSysops) {
  ASSERT_EQ(Chat({Caller("r"), Sysop(Extended(platform::scan::kF7)), Caller("s"), Look(), Sysop(kEsc)}), -1);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[12], Row("r"));
  EXPECT_EQ(shots[0].rows[1], Row("s"));
  EXPECT_EQ(Door().MinutesAllowed, 65);
}

TEST_F(ChatTest, LineModeForACallerWithoutAnsi) {
  Door().AnsiEnabled = false;
  DoorWrite("Menu");
  const std::string long_line = std::string(60, 'w') + " " + std::string(18, 'v');  // 79 characters
  ASSERT_EQ(Chat({Sysop("Hello"), Sysop("\r"), Caller("Hi " + kEsc + "x\b\r"), Sysop(long_line + "u"), Look(),
                  Sysop(kEsc)}),
            -1);
  const std::string sent = Sent();
  // The ANSI probe went unanswered; then the chat's lines as the caller receives them.
  const std::string expected = "\r\nChat mode entered..........\r\n\r\nHello\r\n\r\nHi \x1bx\b\r\n\r\n";
  EXPECT_NE(sent.find(expected), std::string::npos) << sent;
  std::string rubout;
  for (int i = 0; i < 18; ++i) rubout += "\b \b";
  EXPECT_NE(sent.find(std::string(60, 'w') + " " + std::string(18, 'v') + rubout + " \r\n" +
                      std::string(18, 'v') + "u"),
            std::string::npos);
  EXPECT_NE(sent.find("\r\nChat mode ended..........\r\n\x0cMenu"), std::string::npos);
  EXPECT_EQ(sent.find("\x1b["), sent.find("\x1b[6n")) << "no positions or colours but the probe";
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[shots[0].cursor_y].substr(0, 19), std::string(18, 'v') + "u");
  EXPECT_EQ(sleeper.paused_ms(), 1000u) << "the pause before the repaint";
}

TEST_F(ChatTest, TerminalThatAnswersTheProbeGetsTheSplitScreen) {
  Door().AnsiEnabled = false;
  ASSERT_EQ(Chat({Caller("\x1b[1;1R"), Sysop("hey"), Look(), Sysop(kEsc)}), -1);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[11].substr(32, 13), "[ Chat Mode ]");
  EXPECT_EQ(shots[0].rows[1], Row("hey"));
  EXPECT_FALSE(Door().AnsiEnabled) << "the game goes on without ANSI";
}

TEST_F(ChatTest, LineModeEndsTheDoorOnLostCarrier) {
  Door().AnsiEnabled = false;
  // After the unanswered probe: a key, then the line drops while nobody types.
  EXPECT_EQ(Chat({Sysop("x"), HangUp()}), 0);
  EXPECT_EQ(Sent().find("Loss of Carrier"), std::string::npos) << "no message";
}

TEST_F(ChatTest, SplitScreenEndsTheDoorOnLostCarrier) {
  // The line drops while nobody types: the chat's own wait notices, not the next key read.
  EXPECT_EQ(Chat({Sysop("x"), HangUp()}), 0);
  bool told = false;
  for (int y = 1; y <= 23; ++y) told = told || ScreenText(y).find("Loss of Carrier Detected!  Returning to BBS!") == 0;
  EXPECT_TRUE(told) << "the carrier message, as at a prompt";
}

struct RepaintCase {
  bool ansi;
  std::string expected;
};

TEST_F(ChatTest, RepaintSendsEveryCellWithItsColourChanges) {
  std::uint8_t buffer[platform::Screen::kBytes];
  for (int i = 0; i < platform::Screen::kBytes; i += 2) {
    buffer[i] = ' ';
    buffer[i + 1] = 0x07;
  }
  auto cell = [&](int x, int y) { return buffer + ((y - 1) * 80 + (x - 1)) * 2; };
  cell(1, 1)[0] = 'A';
  cell(1, 1)[1] = 0x1E;
  cell(2, 1)[0] = 'B';
  cell(2, 1)[1] = 0x1E;
  cell(78, 23)[0] = 'Z';
  cell(79, 23)[0] = 'Y';  // never sent: the caller's screen would scroll
  cell(1, 24)[0] = 'S';
  const std::string blanks(22 * 80 + 78 - 3, ' ');  // the cells sent but A, B and Z
  const RepaintCase cases[] = {
      {true, "\x1b[0;1;37;41m\x1b[2J\x1b[H\x1b[0;1;33;44mAB\x1b[0;37;40m" + blanks + "Z\x1b[0;1;37;41m \b\x1b[3;20H"},
      {false, "\x0c" "AB" + blanks + "Z \b"},
  };
  for (const RepaintCase& c : cases) {
    SCOPED_TRACE(c.ansi);
    Door().AnsiEnabled = c.ansi;
    Sent();
    DoorRepaintScreen(buffer, 20, 3, 15, 4);
    EXPECT_EQ(Sent(), c.expected);
    EXPECT_EQ(ScreenText(1, 1, 3), "AB ");
    EXPECT_EQ(ScreenText(23, 77, 80), " Z  ");
    EXPECT_EQ(platform::LocalScreen().CursorX(), c.ansi ? 20 : 79);
    if (c.ansi) {
      EXPECT_EQ(ScreenAttribute(1, 1), 0x1E);
    }
  }
}

}  // namespace
