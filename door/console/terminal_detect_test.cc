#include "door/console/terminal_detect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/console/door_output.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/startup/door_startup.h"
#include "platform/host/host.h"
#include "platform/line/utf8_probe.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"
#include "tests/support/serial_fixture.h"

namespace {

using testing_support::FakeSleeper;
using testing_support::LoopbackWire;

const std::string kAnsiProbe = "\x1b[6n\b \b\b \b\b \b\b \b";
const std::string kRipProbe = "\x1b[!\b \b\b \b\b \b" + kAnsiProbe;

constexpr double kMsPerTick = 65'536'000.0 / 1'193'182.0;

// What the caller's terminal does, and when (fake milliseconds after the probe starts).
struct Caller {
  LoopbackWire* wire = nullptr;
  std::uint64_t at_ms = 0;
  std::string answer;
  bool hang_up = false;
  bool done = true;
};
Caller caller;

void OnWait(FakeSleeper& sleeper) {
  if (!caller.done && sleeper.clock().MonotonicMs() >= caller.at_ms) {
    caller.done = true;
    if (caller.hang_up) caller.wire->carrier = false;
    caller.wire->Feed(caller.answer);
  }
}

class TerminalDetectTest : public testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    sleeper.on_wait = OnWait;
    sleeper.input_at_ms = 0;
    caller = Caller{};
    caller.wire = &wire;
  }

  void AnswerAfter(std::uint64_t delay_ms, std::string answer) {
    caller.at_ms = clock.MonotonicMs() + delay_ms;
    caller.answer = std::move(answer);
    caller.done = false;
    sleeper.input_at_ms = caller.at_ms;
  }
};

TEST_F(TerminalDetectTest, LocalModeAnswersAtOnceAndSendsNothing) {
  Door().BaudRate = 0;
  EXPECT_TRUE(DoorDetectAnsi());
  EXPECT_FALSE(DoorDetectRip());
  EXPECT_EQ(clock.MonotonicMs(), 0u);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(testing_support::ScreenText(1), std::string(80, ' ')) << "nothing shown locally";
}

TEST_F(TerminalDetectTest, ProbeOutcomesAndTimeLimits) {
  struct Case {
    const char* name;
    bool rip;
    std::int32_t speed;
    const char* typed_before;
    std::uint64_t answer_ms;  // 0: silent
    const char* answer;
    bool detected;
    double seconds;  // how long the probe took, to within a tick
    const char* left = "";  // what later input still finds
  };
  const Case cases[] = {
      {"silent at 2400", false, 2400, "", 0, "", false, 3},
      {"silent below 2400", false, 1200, "", 0, "", false, 6},
      {"silent at 300", false, 300, "", 0, "", false, 6},
      {"cursor report, ended by its R", false, 38400, "", 500, "\x1b[24;80R", true, 0.5},
      {"keys after the report are left", false, 38400, "", 500, "\x1b[24;80Rab", true, 0.5, "ab"},
      {"a report cut short is read until a second of silence", false, 38400, "", 500, "\x1b[24;8",
       true, 1.5},
      {"typed keys do not count", false, 9600, "xyz", 0, "", false, 3},
      {"a key in the wait fails the probe", false, 9600, "", 200, "k", false, 0.2},
      {"RIP version text, then the cursor report", true, 19200, "", 300,
       "RIPSCRIP015400\r\n\x1b[1;1R", true, 0.3},
      {"RIP version text, no cursor report", true, 19200, "", 300, "RIPSCRIP015400", true, 1.3},
      {"ANSI terminal ignores the RIP query", true, 19200, "", 0, "", false, 3},
      {"the cursor report first: no RIP answer comes", true, 19200, "", 100, "\x1b[1;1Rk", false,
       0.1, "k"},
      {"a key first fails the RIP probe", true, 19200, "", 100, "q\x1b[1;1R", false, 0.1,
       "\x1b[1;1R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComClose();
    OpenRemote(c.speed);
    wire.Feed(c.typed_before);
    DeliverFed();
    if (c.answer_ms != 0) AnswerAfter(c.answer_ms, c.answer);
    std::uint64_t start = clock.MonotonicMs();
    bool detected = c.rip ? DoorDetectRip() : DoorDetectAnsi();
    EXPECT_EQ(detected, c.detected);
    EXPECT_NEAR(static_cast<double>(clock.MonotonicMs() - start) / 1000.0, c.seconds, 2 * kMsPerTick / 1000.0);
    EXPECT_EQ(Sent(), c.rip ? kRipProbe : kAnsiProbe);
    std::string left;
    while (ComCharReady()) left.push_back(static_cast<char>(ComReadChar()));
    EXPECT_EQ(left, c.left);
    caller.done = true;
  }
}

// A caller's terminal `round_trip_ms` away that answers what it is sent, in order: each cursor
// position request with a report when `reports`, each RIP query with its version text when
// `rip`. It hears the door's bytes as the UART hands them to the line.
class AnsweringTerminal : public LoopbackWire {
 public:
  AnsweringTerminal(FakeSleeper& sleeper, std::uint64_t round_trip_ms, bool reports, bool rip)
      : sleeper_(sleeper), round_trip_ms_(round_trip_ms), reports_(reports), rip_(rip) {}

  std::size_t Write(const std::uint8_t* bytes, std::size_t count) override {
    const std::size_t put = LoopbackWire::Write(bytes, count);
    for (std::size_t i = 0; i < put; ++i) {
      heard_.push_back(static_cast<char>(bytes[i]));
      if (reports_ && heard_.ends_with("\x1b[6n")) Answer("\x1b[24;80R");
      if (rip_ && heard_.ends_with("\x1b[!")) Answer("RIPSCRIP015400\r\n");
    }
    return put;
  }

  // Sends the answers that are due; the next one wakes the door's next wait.
  void Deliver() {
    const std::uint64_t now = sleeper_.clock().MonotonicMs();
    while (!answers_.empty() && answers_.front().at_ms <= now) {
      Feed(answers_.front().text);
      answers_.erase(answers_.begin());
    }
    sleeper_.input_at_ms = answers_.empty() ? 0 : answers_.front().at_ms;
  }

 private:
  struct Due {
    std::uint64_t at_ms;
    std::string text;
  };
  void Answer(const char* text) {
    answers_.push_back({sleeper_.clock().MonotonicMs() + round_trip_ms_, text});
    if (sleeper_.input_at_ms == 0) sleeper_.input_at_ms = answers_.front().at_ms;
  }

  FakeSleeper& sleeper_;
  std::uint64_t round_trip_ms_;
  bool reports_;
  bool rip_;
  std::string heard_;
  std::vector<Due> answers_;
};

AnsweringTerminal* answering = nullptr;
void DeliverAnswers(FakeSleeper&) { answering->Deliver(); }

// The RIP query ends as soon as the terminal's answers say what it is: a cursor report first
// means no RIP answer is coming; a RIP answer is read up to the report that follows it. Only a
// silent terminal is waited for, as long as before. `utf8_check`: the line's UTF-8 check at
// connect comes first, as with QUIZLORD_COMn_UTF8=auto, and ends at its report too.
TEST_F(TerminalDetectTest, TheRipQueryEndsAtTheTerminalsAnswers) {
  constexpr std::uint64_t kRoundTripMs = 40;
  struct Case {
    const char* name;
    bool reports;
    bool rip;
    std::int32_t speed;
    bool utf8_check;
    bool detected;
    std::uint64_t ms;      // from connection to the end of the probe
    double within_ms = 2;  // a wait that runs out ends within two ticks
  };
  constexpr double kTicks = 2 * kMsPerTick;
  const Case cases[] = {
      {"answers the cursor request only", true, false, 38400, false, false, kRoundTripMs},
      {"answers both: a RIP terminal", true, true, 38400, false, true, kRoundTripMs},
      {"answers the RIP query only", false, true, 38400, false, true, kRoundTripMs + 1000, kTicks},
      {"silent at 2400", false, false, 2400, false, false, 3000, kTicks},
      {"silent below 2400", false, false, 1200, false, false, 6000, kTicks},
      {"UTF-8 check, then the cursor request only", true, false, 38400, true, false,
       2 * kRoundTripMs},
      {"UTF-8 check, then a RIP terminal", true, true, 38400, true, true, 2 * kRoundTripMs},
      {"UTF-8 check of a silent terminal", false, false, 38400, true, false,
       platform::kUtf8CheckMs + 3000, kTicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringTerminal terminal(sleeper, kRoundTripMs, c.reports, c.rip);
    answering = &terminal;
    sleeper.on_wait = DeliverAnswers;
    const std::uint64_t start = clock.MonotonicMs();
    if (c.utf8_check) {
      EXPECT_FALSE(platform::AnswersAsUtf8(terminal));
    }
    ComClose();
    wiring.PlugOnly(1, &terminal);
    OpenRemote(c.speed);
    EXPECT_EQ(DoorDetectRip(), c.detected);
    EXPECT_NEAR(static_cast<double>(clock.MonotonicMs() - start), static_cast<double>(c.ms),
                c.within_ms);
    platform::FlushSerialOutput();
    terminal.Deliver();
    DeliverFed();
    EXPECT_FALSE(ComCharReady()) << "no byte of an answer is left for the game";
    ComClose();
    wiring.PlugOnly(1, &wire);
    sleeper.input_at_ms = 0;
  }
}

// Locally the request is taken as a sequence and not shown, so its four BS, blank, BS groups
// erase the four characters before it, as on the caller's ANSI terminal.
TEST_F(TerminalDetectTest, ProbeGoesThroughTheLocalInterpreter) {
  OpenRemote();
  DoorWrite("Checking");
  DoorDetectAnsi();
  EXPECT_EQ(testing_support::ScreenText(1), "Chec" + std::string(76, ' '));
  EXPECT_EQ(platform::LocalScreen().CursorX(), 5);
}

TEST_F(TerminalDetectTest, WaitCharCountsEighteenTicksASecond) {
  OpenRemote();
  for (std::int16_t seconds : {1, 2}) {
    std::uint16_t start = platform::BiosTickCount();
    EXPECT_EQ(DoorWaitChar(seconds), -1);
    EXPECT_EQ(static_cast<std::uint16_t>(platform::BiosTickCount() - start), 18 * seconds);
  }
  AnswerAfter(300, std::string(1, '\xE9'));
  EXPECT_EQ(DoorWaitChar(1), 0xE9) << "a byte above 127 comes back as 0-255";
  EXPECT_GT(sleeper.waits(), 0) << "the wait gives the processor back";
}

// A terminal that never answers is waited for in a few long sleeps, cut only to the carrier
// check, not in one wake-up every few milliseconds over the whole time.
TEST_F(TerminalDetectTest, ASilentTerminalIsWaitedForInAFewSleeps) {
  OpenRemote(38400);
  const int waits_before = sleeper.waits();
  EXPECT_FALSE(DoorDetectAnsi());
  const int waits = sleeper.waits() - waits_before;
  EXPECT_GE(waits, 1);
  EXPECT_LE(waits, 3000 / platform::kCarrierCheckMs + 2);
}

TEST_F(TerminalDetectTest, CarrierLossEndsTheProgram) {
  OpenRemote();
  platform::SetExitHandler(DoorShutdown);
  caller.hang_up = true;
  AnswerAfter(1000, "");
  int code = RunUntilExit([] { DoorDetectAnsi(); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(ComIsOpen()) << "the exit handler was not run";
}

}  // namespace
