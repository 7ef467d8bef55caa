#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "game/shell/screens.h"
#include "platform/pc/io_ports.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::FakeSleeper;
using testing_support::LoopbackWire;

// A caller's terminal that answers the first `answers` cursor-position requests it receives.
struct Terminal {
  LoopbackWire* wire = nullptr;
  int answers = 0;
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
    if (terminal.answers > 0) {
      --terminal.answers;
      terminal.wire->Feed("\x1b[12;40R");
    }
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
  int Check(int answers, std::string reply) {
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
  EXPECT_EQ(Check(2, "y"), -1);
  EXPECT_TRUE(Door().AnsiEnabled);
  std::string seen = CallerSaw();
  EXPECT_NE(seen.find("      Quizlord requires ANSI abilities"), std::string::npos);
  EXPECT_NE(seen.find("      Do you wish to Play today?  <y> or <n> :"), std::string::npos);
  EXPECT_NE(seen.find("       Good!, I feel better already!"), std::string::npos);
  EXPECT_EQ(seen.find("I don't think"), std::string::npos);
}

TEST_F(AnsiCheckTest, DecliningEndsTheProgramWithCode0) {
  EXPECT_EQ(Check(2, "n"), 0);
  EXPECT_FALSE(Door().AnsiEnabled);
}

TEST_F(AnsiCheckTest, SilentTerminalIsAskedToTryAnyway) {
  EXPECT_EQ(Check(0, "Y"), -1);
  EXPECT_TRUE(Door().AnsiEnabled);
  std::string seen = CallerSaw();
  EXPECT_EQ(seen.find("Do you wish to Play today?"), std::string::npos);
  EXPECT_NE(seen.find("  I don't think you are capable of displaying ANSI! "), std::string::npos);
  EXPECT_NE(seen.find("       Gosh!, I hope this works!"), std::string::npos);
}

TEST_F(AnsiCheckTest, SilentTerminalDecliningEndsWithCode0) { EXPECT_EQ(Check(0, "q"), 0); }

TEST_F(AnsiCheckTest, OnlyTheSecondProbeAnsweredLeavesAnsiOff) {
  // The first probe goes unanswered (the caller's terminal was slow); the second is answered.
  struct SecondOnly {
    static void Hook(FakeSleeper&) {
      platform::FlushSerialOutput();
      terminal.received += terminal.wire->TakeSent();
      std::size_t at;
      while ((at = terminal.received.find("\x1b[6n", terminal.seen)) != std::string::npos) {
        bool first = terminal.seen == 0;
        terminal.seen = at + 4;
        if (!first) terminal.wire->Feed("\x1b[12;40R");
      }
    }
  };
  sleeper.on_wait = SecondOnly::Hook;
  EXPECT_EQ(RunUntilExit([] { CheckAnsiTerminal(); }), -1);
  EXPECT_FALSE(Door().AnsiEnabled);
  EXPECT_EQ(CallerSaw().find("<y> or <n>"), std::string::npos);
}

TEST_F(AnsiCheckTest, AnsiFromTheDropFileAsksNothing) {
  Door().AnsiEnabled = true;
  EXPECT_EQ(RunUntilExit([] { CheckAnsiTerminal(); }), -1);
  EXPECT_EQ(CallerSaw().find("\x1b[6n"), std::string::npos);
}

}  // namespace
