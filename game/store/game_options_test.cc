/*
 * Checks how the lines of options.cfg become a GameOptions, and what a missing, short or malformed
 * file leads to. Except for the missing file, the tests write exact bytes through `dir`, then call
 * the store directly or a session step that uses it. ExitCodeOf turns an end of the program into a
 * number to compare.
 */
#include "game/store/game_options.h"

#include <gtest/gtest.h>

#include <string>

#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "platform/local/screen.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::GameDirectory;

class GameOptionsTest : public ::testing::Test {
 protected:
  GameDirectory dir;
};

// The store tells of a missing file and shows nothing; the session's steps that read it end
// with the message and status 1.
TEST_F(GameOptionsTest, MissingOptionsFileEndsTheSessionWithStatus1) {
  const GameFiles here;
  platform::LocalScreen().ClearWindow();
  EXPECT_FALSE(OptionsFileOpens(here));
  EXPECT_FALSE(ReadGameOptions(here).has_value());
  EXPECT_EQ(testing_support::LocalScreenText().find("OPTIONS.CFG"), std::string::npos);
  // Each lambda has a type of its own; the unary plus makes them plain function pointers, so that
  // the list has one element type.
  for (void (*step)() : {+[] { CheckOptionsFile(); }, +[] { LoadGameData(); }, +[] { ReloadPlayer(); }}) {
    platform::LocalScreen().ClearWindow();
    EXPECT_EQ(ExitCodeOf(step), 1);
    EXPECT_NE(testing_support::LocalScreenText().find("Error reading OPTIONS.CFG file, does not exist"),
              std::string::npos);
  }
}

TEST_F(GameOptionsTest, CheckOnlyTestsThatTheFileOpens) {
  dir.Write("options.cfg", "");
  // -1 means that the step returned without ending the program.
  EXPECT_EQ(ExitCodeOf([] { CheckOptionsFile(); }), -1);
  EXPECT_EQ(Game().Options.GameEnd, "");
}

TEST_F(GameOptionsTest, EightLinesAreReadInOrder) {
  // Lines three and seven land in no field, and line nine has no effect. In line eight the blanks
  // are ignored and $ marks hexadecimal, so $A gives 10.
  dir.Write("options.cfg",
            " 0\r\ny\r\nline three\r\nC:\\BBS\\TOP.ANS\r\n0\r\ntop.bbs \r\nline seven\r\n  $A  \r\nline nine\r\n");
  const GameOptions options = ReadGameOptions(GameFiles()).value();
  EXPECT_EQ(options.GameEnd, " 0");  // text kept as written
  EXPECT_EQ(options.AllowQuestions, "y");
  EXPECT_EQ(options.AnsiBulletinFile, "C:\\BBS\\TOP.ANS");
  EXPECT_EQ(options.AsciiBulletinFile, "0");
  EXPECT_EQ(options.BbsBulletinFile, "top.bbs ");
  EXPECT_EQ(options.MaxMakeups, 10);
}

TEST_F(GameOptionsTest, FewerLinesReadAsEmptyAndZero) {
  dir.Write("options.cfg", "5000\r\nN");
  const GameOptions options = ReadGameOptions(GameFiles()).value();
  EXPECT_EQ(options.GameEnd, "5000");
  EXPECT_EQ(options.AllowQuestions, "N");
  EXPECT_EQ(options.BbsBulletinFile, "");
  EXPECT_EQ(options.MaxMakeups, 0);
}

TEST_F(GameOptionsTest, MaxMakeupsThatIsNoNumberIsError106) {
  for (const char* line : {"two", "2x", "--2"}) {
    SCOPED_TRACE(line);
    // Seven lines come first, so that `line` is the eighth, the one read as MaxMakeups.
    dir.Write("options.cfg", std::string("0\r\nY\r\n\r\na\r\nb\r\nc\r\n\r\n") + line + "\r\n");
    EXPECT_EQ(ExitCodeOf([] { ReadGameOptions(GameFiles()); }), 106);
    EXPECT_EQ(testing_support::LineUnderRuntimeError(),
              "Reading a number from options.cfg failed.");
  }
}

}  // namespace
