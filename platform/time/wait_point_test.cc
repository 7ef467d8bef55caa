#include "platform/time/wait_point.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/files/dos_file.h"
#include "platform/line/caller_line.h"
#include "platform/local/display.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "platform/pc/io_ports.h"
#include "platform/process/exit.h"
#include "tests/support/fakes.h"
#include "tests/support/loopback_wire.h"

namespace platform {
namespace {

using testing_support::FakeClock;
using testing_support::FakeSleeper;
using testing_support::LoopbackWire;

constexpr std::uint16_t kCom1 = 0x3F8;

// A keyboard with no keys whose partial key becomes a key after `ms_until_key`.
class PendingKeyKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
  int MsUntilKey() override { return ms_until_key; }
  int ms_until_key = -1;
};

// COM1 on a line in memory, the clock standing still, so that bytes written to the UART stay
// collected there until something sends them.
class WaitPointTest : public ::testing::Test {
 public:
  void SetUp() override {
    InstallKeyboard(&keyboard);
    current = this;
  }
  void TearDown() override {
    SetQueuedOutputSender(nullptr);
    current = nullptr;
    InstallKeyboard(nullptr);
  }

  void WriteToCom1(const std::string& text) {
    for (char ch : text) PortOut(kCom1, static_cast<std::uint8_t>(ch));
  }

  FakeClock clock;
  FakeSleeper sleeper{clock};
  LoopbackWire wire;
  testing_support::FakeWiring wiring{&wire};
  PendingKeyKeyboard keyboard;
  std::string sent_at_sleep;  // what the caller had when the process went to sleep
  static inline WaitPointTest* current = nullptr;
};

TEST_F(WaitPointTest, WhatTheDoorWroteReachesTheCallerBeforeItSleepsPausesOrOpensAFile) {
  struct Case {
    const char* name;
    void (*act)();
    bool sleeps;
  };
  const Case cases[] = {
      {"a wait for input", [] { WaitForEvent(1000); }, true},
      {"a pause", [] { Pause(1000); }, true},
      {"a file operation", [] { DosFileExists("NOFILE.DAT"); }, false},
  };
  sleeper.on_wait = [](FakeSleeper&) { current->sent_at_sleep += current->wire.TakeSent(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent_at_sleep.clear();
    WriteToCom1("held?");
    ASSERT_EQ(wire.sent(), "") << "the UART collects the bytes while the program runs on";
    c.act();
    EXPECT_EQ(sent_at_sleep + wire.TakeSent(), "held?");
    if (c.sleeps) {
      EXPECT_EQ(sent_at_sleep, "held?") << "sent before the sleep, not after it";
    }
  }
}

TEST_F(WaitPointTest, BytesThatArriveDuringTheSleepAreReceivedWhenItEnds) {
  sleeper.on_wait = [](FakeSleeper&) { current->wire.Feed("k"); };
  WaitForEvent(1000);
  EXPECT_EQ(ComUart(1).received_count(), 1u);
  EXPECT_EQ(PortIn(kCom1), 'k');
}

TEST_F(WaitPointTest, TheSleepIsCutToTheNextKeyAndToTheCarrierCheck) {
  struct Case {
    const char* name;
    int ms_until_key;
    bool line_asks_carrier;  // a line whose hang-up no descriptor reports
    int max_ms;
    std::uint64_t slept_ms;
  };
  const Case cases[] = {
      {"nothing due", -1, false, 60'000, 60'000},
      {"a lone ESC due", 25, false, 60'000, 25},
      {"a key due later than the wait", 5'000, false, 100, 100},
      {"a modem line's carrier", -1, true, 60'000, kCarrierCheckMs},
      {"a short wait on such a line", -1, true, 100, 100},
  };
  NullWire no_line;  // its drop of the carrier needs no asking
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wiring.Plug(1, c.line_asks_carrier ? static_cast<SerialWire*>(&wire) : &no_line);
    keyboard.ms_until_key = c.ms_until_key;
    std::uint64_t before = clock.MonotonicMs();
    WaitForEvent(c.max_ms);
    EXPECT_EQ(clock.MonotonicMs() - before, c.slept_ms);
  }
}

// The caller hung up while the door drew a screen: the wait's own send finds the line gone and
// its descriptor given up, so nothing would wake a sleep until the next minute's check.
TEST_F(WaitPointTest, ALineFoundEndedWhileTheWaitSendsItsOutputEndsTheWaitAtOnce) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  FdWire line;
  line.Open(pair[0], pair[0]);
  wiring.Plug(1, &line);
  close(pair[1]);
  WriteToCom1("the main menu");
  std::uint64_t before = clock.MonotonicMs();
  WaitForEvent(60'000);
  EXPECT_EQ(clock.MonotonicMs() - before, 0u) << "slept with the line's end unseen";
  EXPECT_FALSE(line.Carrier());
  wiring.Plug(1, &wire);
}

// A driver's queue sent by the wait itself serves the UART, which takes in the key the caller has
// just typed: the line no longer holds it, so a sleep on the line's descriptor would not end.
TEST_F(WaitPointTest, BytesTakenInWhileTheWaitSendsItsOutputEndTheWaitAtOnce) {
  SetQueuedOutputSender([] { current->WriteToCom1("queued"); });
  wire.Feed("k");
  clock.Advance(10);  // a millisecond later than the UART last read the line
  std::uint64_t before = clock.MonotonicMs();
  WaitForEvent(60'000);
  EXPECT_EQ(clock.MonotonicMs() - before, 0u) << "slept with the key taken in";
  EXPECT_EQ(wire.TakeSent(), "queued");
  EXPECT_EQ(PortIn(kCom1), 'k');
}

// A caller who stopped reading: the drain at the end waits for the line through the sleeper, so
// on the fake clock it gives up after its two seconds at once.
TEST_F(WaitPointTest, AStalledLineIsDrainedThroughTheSleeper) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  FdWire line;
  line.Open(pair[0], pair[0]);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (write(pair[0], filler.data(), filler.size()) > 0) {
  }
  wiring.Plug(1, &line);
  WriteToCom1("never read");
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t before = clock.MonotonicMs();
  FlushSerialOutput();
  EXPECT_EQ(clock.MonotonicMs() - before, 2000u);
  EXPECT_GE(sleeper.descriptor_waits(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "slept for real";
  wiring.Plug(1, &wire);
  close(pair[1]);
}

TEST_F(WaitPointTest, APauseLastsItsWholeTimeAndIsNoWaitForInput) {
  keyboard.ms_until_key = 25;
  std::uint64_t before = clock.MonotonicMs();
  Pause(1500);
  EXPECT_EQ(clock.MonotonicMs() - before, 1500u);
  EXPECT_EQ(sleeper.paused_ms(), 1500u);
  EXPECT_EQ(sleeper.waits(), 0);
}

// A sysop's terminal that counts the new pictures it draws (as a real one, it writes nothing
// for a screen it has shown already).
class PictureCounter : public Display {
 public:
  void Refresh(const Screen& screen) override {
    if (screen.generation() != shown_) ++pictures;
    shown_ = screen.generation();
  }
  void Restore() override {}
  bool attached() const override { return true; }
  int pictures = 0;

 private:
  std::uint32_t shown_ = 0;
};

// The caller's echo goes out at once while the sysop's picture of it waits for the interval: a
// wait for input sleeps only until it is due and the next send draws it; a pause draws it on
// its way and still lasts its whole time.
TEST_F(WaitPointTest, APictureThatWaitsCutsTheSleepButNeverTheCallersOutput) {
  struct Case {
    const char* name;
    void (*act)();
    std::uint64_t slept_ms;
    int pictures_after;  // with the act and the send that follows it
  };
  const Case cases[] = {
      {"a wait for input", [] { WaitForEvent(60'000); }, kMirrorIntervalMs - 2, 1},
      {"a pause", [] { Pause(1000); }, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureCounter display;
    InstallDisplay(&display);
    LocalScreen().WriteText("before");
    RefreshDisplay();
    clock.Advance(2);
    LocalScreen().WriteText("x");
    display.pictures = 0;  // the echo's picture is the one counted
    sent_at_sleep.clear();
    sleeper.on_wait = [](FakeSleeper&) { current->sent_at_sleep += current->wire.TakeSent(); };
    WriteToCom1("x");
    const std::uint64_t before = clock.MonotonicMs();
    c.act();
    EXPECT_EQ(sent_at_sleep, "x") << "the echo left before the sleep";
    EXPECT_EQ(clock.MonotonicMs() - before, c.slept_ms);
    SendPendingOutput();
    EXPECT_EQ(display.pictures, c.pictures_after);
    EXPECT_EQ(MsUntilDisplayDue(), -1);
    sleeper.on_wait = nullptr;
    InstallDisplay(nullptr);
  }
}

// What registered is served in the wait point's own order, whatever the order it registered in:
// the lines' output leaves before the sysop's picture is drawn and the end signals are looked at,
// the sleep is cut to what is due, and after the sleep the lines are served before the signals
// (a pause, which no key cuts short, draws the picture due after each of its sleeps).
std::string* served = nullptr;

// Puts the real services back in the wait point's table, whatever a test registered instead.
struct RealServicesBack {
  ~RealServicesBack() {
    ServeLinesAtWaitPoint({SendSerialOutput, ServiceSerialPorts, SerialCarrierNeedsAsking});
    ServeDisplayAtWaitPoint(RefreshDisplayWhenDue, MsUntilDisplayDue);
    InstallKeyboard(nullptr);
    CheckSignalsAtWaitPoint(CheckSignals);
    served = nullptr;
  }
};

TEST(WaitPointServices, AreServedInTheWaitPointsOrderNotInTheOrderTheyRegistered) {
  FakeClock clock;
  FakeSleeper sleeper{clock};
  sleeper.on_wait = [](FakeSleeper&) { *served += "sleep "; };
  RealServicesBack put_back;
  std::string calls;
  served = &calls;
  CheckSignalsAtWaitPoint([] { *served += "signals "; });
  ServeKeyboardAtWaitPoint([] {
    *served += "key-due ";
    return -1;
  });
  ServeDisplayAtWaitPoint([] { *served += "picture "; },
                          [] {
                            *served += "picture-due ";
                            return -1;
                          });
  ServeLinesAtWaitPoint({[] {
                           *served += "line-output ";
                           return false;
                         },
                         [] { *served += "lines "; },
                         [] {
                           *served += "carrier? ";
                           return false;
                         }});
  struct Case {
    const char* name;
    void (*act)();
    const char* served;
  };
  const Case cases[] = {
      {"a wait for input", [] { WaitForEvent(1000); },
       "line-output picture signals key-due carrier? picture-due sleep lines signals "},
      {"a pause", [] { Pause(1000); },
       "line-output picture signals picture-due sleep lines picture signals "},
      {"a file operation", [] { DosFileExists("NOFILE.DAT"); }, "line-output picture "},
  };
  for (const Case& c : cases) {
    calls.clear();
    c.act();
    EXPECT_EQ(calls, c.served) << c.name;
  }
}

// Every descriptor asked for is watched: one more than the room is a fault, never a wait that a
// line's bytes silently fail to end.
TEST(WaitPointDeathTest, WatchingMoreThanTheRoomIsAFault) {
  EXPECT_DEATH(
      {
        for (int fd = 1000; fd <= 1000 + kMaxWatched; ++fd) WatchInput(fd);
      },
      "kMaxWatched");
}

// The real sleep: a watched descriptor that is readable ends a long wait at once.
TEST(RealWaitPoint, InputOnAWatchedDescriptorEndsTheWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WatchInput(fds[0]);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  auto start = std::chrono::steady_clock::now();
  WaitForEvent(20'000);
  auto waited = std::chrono::steady_clock::now() - start;
  UnwatchInput(fds[0]);
  close(fds[0]);
  close(fds[1]);
  EXPECT_LT(waited, std::chrono::seconds(10)) << "the wait ran its full time";
}

// The poll's answer stands in for one look right after the wake, and only while the clock has
// not moved on; the real sleeper on a pipe, with a clock that stands still.
TEST(RealWaitPoint, AQuietWakeAnswersOneLookInTheSameMillisecond) {
  struct Case {
    const char* name;
    bool watched;
    bool byte_waiting;
    std::uint64_t later_ms;
    bool quiet;
  };
  const Case cases[] = {
      {"quiet, looked at at once", true, false, 0, true},
      {"a byte came", true, true, 0, false},
      {"the clock moved on", true, false, 1, false},
      {"not watched", false, false, 0, false},
  };
  testing_support::FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (c.watched) WatchInput(fds[0]);
    if (c.byte_waiting) {
      ASSERT_EQ(write(fds[1], "x", 1), 1);
    }
    WaitForEvent(0);
    clock.Advance(c.later_ms);
    EXPECT_EQ(TakeNoInputSinceWake(fds[0]), c.quiet);
    EXPECT_FALSE(TakeNoInputSinceWake(fds[0])) << "a second look asks the kernel";
    UnwatchInput(fds[0]);
    close(fds[0]);
    close(fds[1]);
  }
}

// The poll's answer serves the local keyboard for every look until the clock moves on or the
// next sleep; a descriptor that is only writable was quiet too.
TEST(RealWaitPoint, AQuietWakeAnswersEveryLookOfTheKeyboardInItsMillisecond) {
  struct Case {
    const char* name;
    bool byte_waiting;
    bool watched_for_output;
    std::uint64_t later_ms;
    bool quiet;
  };
  const Case cases[] = {
      {"quiet", false, false, 0, true},
      {"a byte came", true, false, 0, false},
      {"quiet, writable as well", false, true, 0, true},
      {"the clock moved on", false, false, 1, false},
  };
  testing_support::FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    WatchInput(fds[0]);
    if (c.watched_for_output) WatchOutput(fds[0]);
    if (c.byte_waiting) {
      ASSERT_EQ(write(fds[1], "x", 1), 1);
    }
    WaitForEvent(0);
    clock.Advance(c.later_ms);
    for (int look = 0; look < 3; ++look) EXPECT_EQ(NoInputSinceWake(fds[0]), c.quiet) << "look " << look;
    EXPECT_EQ(TakeNoInputSinceWake(fds[0]), c.quiet) << "the line's one look gets the same answer";
    if (c.quiet) {
      ASSERT_EQ(write(fds[1], "y", 1), 1);
      WaitForEvent(0);
      EXPECT_FALSE(NoInputSinceWake(fds[0])) << "the next sleep saw the byte";
    }
    UnwatchInput(fds[0]);
    UnwatchOutput(fds[0]);
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace platform
