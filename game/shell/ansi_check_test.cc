#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "game/shell/screens.h"
#include "platform/pc/io_ports.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::FakeSleeper;
using testing_support::LoopbackWire;

// A caller's terminal that answers the cursor-position requests it receives as `answers` says,
// one letter for each in turn (y: a report, anything else: nothing); the RIP query's request
// comes first. Requests beyond `answers` go unanswered.
struct Terminal {
  LoopbackWire* wire = nullptr;
  std::string answers;
  std::size_t asked = 0;
  std::size_t seen = 0;  // bytes of the line already looked at
  std::string received;
};
Terminal terminal;

void AnswerProbes(FakeSleeper&) {
  platform::FlushSerialOutput();
  terminal.received += terminal.wire->TakeSent();
  std::size_t at;
  while ((at = terminal.received.find("\x1b[6n", terminal.seen)) != std::string::npos) {
    terminal.seen = at + 4;
    const std::size_t request = terminal.asked++;
    if (request < terminal.answers.size() && terminal.answers[request] == 'y')
      terminal.wire->Feed("\x1b[12;40R");
  }
}

class AnsiCheckTest : public testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    OpenRemote(2400);
    Door().AnsiEnabled = false;
    terminal = Terminal{};
    terminal.wire = &wire;
    sleeper.on_wait = AnswerProbes;
  }
  // Runs the check with the caller's reply key fed once the question is on the line.
  int Check(std::string answers, std::string reply) {
    terminal.answers = answers;
    // The reply is typed at the local keyboard, as a sysop may do for the caller: the probes
    // read only the line, so it waits for the question.
    keyboard.Type(reply);
    return RunUntilExit([] { CheckAnsiTerminal(); });
  }
  std::string CallerSaw() {
    AnswerProbes(sleeper);
    return terminal.received;
  }
};

TEST_F(AnsiCheckTest, AnsiTerminalOfferedAndAccepted) {
  EXPECT_EQ(Check("yyy", "y"), -1);
  EXPECT_TRUE(Door().AnsiEnabled);
  std::string seen = CallerSaw();
  EXPECT_NE(seen.find("      Quizlord requires ANSI abilities"), std::string::npos);
  EXPECT_NE(seen.find("      Do you wish to Play today?  <y> or <n> :"), std::string::npos);
  EXPECT_NE(seen.find("       Good!, I feel better already!"), std::string::npos);
  EXPECT_EQ(seen.find("I don't think"), std::string::npos);
}

TEST_F(AnsiCheckTest, DecliningEndsTheProgramWithCode0) {
  EXPECT_EQ(Check("yyy", "n"), 0);
  EXPECT_FALSE(Door().AnsiEnabled);
}

TEST_F(AnsiCheckTest, SilentTerminalIsAskedToTryAnyway) {
  EXPECT_EQ(Check("", "Y"), -1);
  EXPECT_TRUE(Door().AnsiEnabled);
  std::string seen = CallerSaw();
  EXPECT_EQ(seen.find("Do you wish to Play today?"), std::string::npos);
  EXPECT_NE(seen.find("  I don't think you are capable of displaying ANSI! "), std::string::npos);
  EXPECT_NE(seen.find("       Gosh!, I hope this works!"), std::string::npos);
}

TEST_F(AnsiCheckTest, SilentTerminalDecliningEndsWithCode0) { EXPECT_EQ(Check("", "q"), 0); }

TEST_F(AnsiCheckTest, OnlyTheSecondProbeAnsweredLeavesAnsiOff) {
  // The terminal was slow: the RIP query's request and the first probe go unanswered.
  EXPECT_EQ(Check("nny", ""), -1);
  EXPECT_FALSE(Door().AnsiEnabled);
  EXPECT_EQ(CallerSaw().find("<y> or <n>"), std::string::npos);
}

// Only the RIP query goes out, with the cursor request that ends it early.
TEST_F(AnsiCheckTest, AnsiFromTheDropFileAsksNothing) {
  Door().AnsiEnabled = true;
  EXPECT_EQ(Check("y", ""), -1);
  EXPECT_EQ(CallerSaw(), "\x1b[!\b \b\b \b\b \b\x1b[6n\b \b\b \b\b \b\b \b");
}

}  // namespace
