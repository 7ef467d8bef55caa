/*
 * Drives the serial port through simulated UARTs, interrupt controllers, a wire and a clock, and
 * compares register values, delivered bytes and elapsed time. Input takes the path Feed,
 * DeliverFed, interrupt handler, ring, ComReadChar; output goes from a send or the queue through
 * the handshake to the UART and is collected with Sent. Waits move the fake clock, and tests
 * change the line in the middle of a send through the sleeper's on_wait hook. The driver's state
 * is global, so a port must be closed before it can be opened afresh.
 */
#include "door/serial/com_port.h"

#include <gtest/gtest.h>

#include <string>

#include "door/session/door_session.h"
#include "platform/host/host.h"
#include "platform/pc/io_ports.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"
#include "tests/support/serial_fixture.h"

namespace {

using platform::ComUart;
using platform::PortIn;
using testing_support::SerialTest;

// The PC timer runs at 1,193,182 Hz and ticks every 65,536 counts, which gives about 54.93 ms a
// tick.
constexpr double kMsPerTick = 65'536'000.0 / 1'193'182.0;

int before_calls = 0;
// Stands for whatever owned the vector before the driver, so a test can recognise it when ComClose
// puts it back.
void BeforeHandler() { ++before_calls; }

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Stops at -1 only: a received FFh comes back as 255 in the 16-bit result, so it does not end the
// loop early.
std::string ReadAll() {
  std::string got;
  for (std::int16_t ch = ComReadChar(); ch != -1; ch = ComReadChar()) got.push_back(static_cast<char>(ch));
  return got;
}

class ComPortTest : public SerialTest {
 protected:
  // A freshly opened port with the carrier up, whose caller has just sent XOFF.
  void OpenHeldByXoff() {
    // ComOpen ignores a port that is already open, so the close comes first. The XOFF has to
    // follow the open, which clears the flag, and the carrier is raised because an XOFF holds
    // output only while there is one.
    ComClose();
    wire.carrier = true;
    OpenRemote();
    wire.Feed("\x13");
    DeliverFed();
  }
};

TEST_F(ComPortTest, StandardPortsUseTheirBaseVectorAndMaskBit) {
  struct Case {
    int port;
    std::uint8_t vector;
    std::uint8_t mask_bit;
  };
  const Case cases[] = {{1, 0x0C, 0x10}, {2, 0x0B, 0x08}, {3, 0x0C, 0x10}, {4, 0x0B, 0x08}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    testing_support::LoopbackWire line;
    wiring.PlugOnly(c.port, &line);
    // Must be in place before ComOpen, which saves the current vector for ComClose to restore.
    platform::SetInterruptVector(c.vector, BeforeHandler);
    ComOpen(c.port);
    EXPECT_TRUE(ComIsOpen());
    EXPECT_NE(platform::GetInterruptVector(c.vector), BeforeHandler);
    EXPECT_EQ(PortIn(0x21) & c.mask_bit, 0);
    // FBh is every line masked except the cascade on bit 2. For port 1 the open leaves EBh, and
    // setting bit 10h again gives FBh; another line unmasked by mistake would show as a further
    // zero bit.
    EXPECT_EQ(PortIn(0x21) | c.mask_bit, 0xFB | c.mask_bit) << "only the port's bit is unmasked";
    EXPECT_EQ(ComUart(c.port).modem_control() & 0x0B, 0x0B);
    EXPECT_EQ(ComUart(c.port).interrupt_enable(), 0x01);
    EXPECT_EQ(ComUart(c.port).fifo_control(), 0xC1);
    EXPECT_TRUE(line.dtr && line.rts);

    line.Feed("hi");
    for (int i = 0; i < 3; ++i) platform::ServiceHardware();
    EXPECT_EQ(ReadAll(), "hi");
    ComClose();
    EXPECT_EQ(platform::GetInterruptVector(c.vector), BeforeHandler);
  }
}

TEST_F(ComPortTest, NonstandardIrqChoosesVectorMaskAndController) {
  struct Case {
    int irq;
    std::uint8_t vector;
    std::uint8_t mask_bit;
    std::uint16_t controller;
  };
  const Case cases[] = {{5, 0x0D, 0x20, 0x20}, {10, 0x72, 0x04, 0xA0}, {7, 0x0F, 0x80, 0x20},
                        {15, 0x77, 0x80, 0xA0}, {3, 0x0B, 0x08, 0x20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.irq);
    wiring.PlugOnly(1, &wire);
    ComUart(1).set_irq(c.irq);  // the card is jumpered to that line
    Door().NonstandardIrq = static_cast<std::int16_t>(c.irq);
    std::uint8_t first_mask = PortIn(0x21);
    ComOpen(1);
    EXPECT_NE(platform::GetInterruptVector(c.vector), nullptr);
    EXPECT_EQ(PortIn(c.controller + 1) & c.mask_bit, 0);
    if (c.controller == 0xA0) {
      EXPECT_EQ(PortIn(0x21), first_mask) << "cascade left as it was";
    }

    // The counts are taken before the byte arrives, so the differences belong to one interrupt. A
    // line of the second controller needs an end-of-interrupt at both chips, a line of the first
    // only at its own; one left out would keep in_service set.
    int master_eois = platform::MasterPic().end_of_interrupts();
    int slave_eois = platform::SlavePic().end_of_interrupts();
    wire.Feed("x");
    DeliverFed();
    EXPECT_EQ(ComReadChar(), 'x');
    EXPECT_EQ(platform::MasterPic().end_of_interrupts(), master_eois + 1);
    EXPECT_EQ(platform::SlavePic().end_of_interrupts(), slave_eois + (c.controller == 0xA0 ? 1 : 0));
    EXPECT_EQ(platform::MasterPic().in_service(), 0);
    EXPECT_EQ(platform::SlavePic().in_service(), 0);

    ComClose();
    EXPECT_EQ(platform::GetInterruptVector(c.vector), nullptr);
    EXPECT_NE(PortIn(c.controller + 1) & c.mask_bit, 0);
  }
}

TEST_F(ComPortTest, CloseGivesThePortBackWithDtrRaised) {
  platform::SetInterruptVector(0x0C, BeforeHandler);
  OpenRemote();
  ComClose();
  EXPECT_FALSE(ComIsOpen());
  EXPECT_EQ(platform::GetInterruptVector(0x0C), BeforeHandler);
  EXPECT_NE(PortIn(0x21) & 0x10, 0);
  EXPECT_EQ(ComUart(1).interrupt_enable(), 0);
  EXPECT_EQ(ComUart(1).fifo_control(), 0);
  // ComClose clears the two bits in separate steps: 0Bh & F7h is 03h, then 03h & FDh is 01h. DTR
  // is left alone, so the caller is not hung up.
  EXPECT_EQ(ComUart(1).modem_control() & 0x0B, 0x01) << "OUT2 and RTS off, DTR on";
  EXPECT_TRUE(wire.dtr);
  EXPECT_FALSE(wire.rts);

  // No interrupt reaches anyone once closed; the bytes stay in the UART.
  before_calls = 0;
  wire.Feed("late");
  DeliverFed();
  EXPECT_EQ(before_calls, 0);
  EXPECT_FALSE(ComCharReady());
}

TEST_F(ComPortTest, OpeningTwiceOrClosingTwiceChangesNothing) {
  OpenRemote();
  // The open flag is tested before the port number is used, so COM2's registers stay as they were.
  ComOpen(2);
  EXPECT_EQ(ComUart(2).modem_control(), 0) << "the second open touched COM2";
  ComClose();
  // Written by hand after the first close, so that a second close touching the register would
  // show: it would leave 01h.
  ComUart(1).Write(platform::Uart::kModemControl, 0x0B);
  ComClose();
  EXPECT_EQ(ComUart(1).modem_control(), 0x0B);
}

TEST_F(ComPortTest, PortOutOfRangeOpensNothingAndParamsDoNothing) {
  for (int port : {0, 5, -1}) {
    ComOpen(port);
    EXPECT_FALSE(ComIsOpen());
  }
  // With no port open the call returns before either setter runs. Had it gone through, the divisor
  // would be 48 and the line control 1Eh.
  ComSetParams(2400, 7, 1, 2);
  EXPECT_EQ(ComUart(1).divisor(), 12);
  EXPECT_EQ(ComUart(1).line_control(), 0);
  EXPECT_TRUE(ComCarrier()) << "an unopened port reports no lost carrier";
}

TEST_F(ComPortTest, SpeedSetsTheDivisorAndRestoresLineControl) {
  OpenRemote(2400);
  struct Case {
    std::int32_t speed;
    std::uint16_t divisor;
  };
  // The divisor is 115200 / speed. 300 gives 384 (180h), the one case that needs the high divisor
  // byte, and 230400 is held at 1 where the division would give 0.
  const Case cases[] = {{300, 384},  {1200, 96}, {2400, 48}, {9600, 12},   {19200, 6},
                        {38400, 3},  {57600, 2}, {115200, 1}, {14400, 8}, {230400, 1}};
  for (const Case& c : cases) {
    ComSetSpeed(c.speed);
    EXPECT_EQ(ComUart(1).divisor(), c.divisor) << c.speed;
    EXPECT_EQ(wire.divisor, c.divisor) << c.speed;
    EXPECT_EQ(ComUart(1).line_control(), 0x03) << "DLAB cleared again";
  }
  // Speeds of zero or below return before any register is written, so the divisor of the last
  // case, 1, is still there.
  for (std::int32_t speed : {0, -2400}) {
    ComSetSpeed(speed);
    EXPECT_EQ(ComUart(1).divisor(), 1) << speed;
  }
}

TEST_F(ComPortTest, LineControlValues) {
  OpenRemote();
  struct Case {
    int data_bits, parity, stop_bits;
    std::uint8_t expected;
  };
  // The value is data bits minus 5, plus 04h for two stop bits, plus the parity bits: 7, even, 2
  // gives 02h | 04h | 18h = 1Eh. The rows after 6, even, 1 are all refused, so they keep its 19h.
  const Case cases[] = {
      {8, 0, 1, 0x03}, {7, 1, 2, 0x1E}, {8, 2, 1, 0x0B}, {5, 0, 1, 0x00}, {6, 1, 1, 0x19},
      {8, 3, 1, 0x19}, {4, 0, 1, 0x19}, {9, 0, 1, 0x19}, {8, 0, 0, 0x19}, {8, 0, 3, 0x19},
      {8, -1, 1, 0x19},  // out of range: the previous value stays
  };
  for (const Case& c : cases) {
    ComSetLine(c.data_bits, c.parity, c.stop_bits);
    EXPECT_EQ(ComUart(1).line_control(), c.expected)
        << c.data_bits << "," << c.parity << "," << c.stop_bits;
  }
}

TEST_F(ComPortTest, FifoLevels) {
  OpenRemote();
  // A level missing from the driver's table writes 0, which switches the FIFO off; 2 and 16 are
  // not rounded to a neighbouring level.
  const std::pair<int, std::uint8_t> cases[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1},
                                                {0, 0x00}, {2, 0x00}, {16, 0x00}};
  for (auto [level, control] : cases) {
    ComSetFifo(level);
    EXPECT_EQ(ComUart(1).fifo_control(), control) << level;
  }
}

TEST_F(ComPortTest, EveryByteValueIsSentAndReceivedUnchanged) {
  OpenRemote();
  std::string all = AllBytes();
  for (char ch : all) ComSendChar(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(Sent(), all);

  wire.Feed(all);
  DeliverFed();
  std::string expected;
  // The XOFF at 13h does set the hold flag, but 14h follows and clears it, so output is not left
  // held at the end.
  for (char ch : all) {
    if (ch != 0x11 && ch != 0x13) expected.push_back(ch);
  }
  EXPECT_EQ(ReadAll(), expected) << "all but XON and XOFF arrive, in order";
}

TEST_F(ComPortTest, FlowControlByteLateInABurstDoesNotStallReception) {
  OpenRemote();
  // The handler stops at an XON; fewer bytes than the FIFO trigger level are left behind it.
  std::string burst = std::string(platform::Uart::kReceiveSize - 3, 'a') + "\x11" + "bc" + std::string(50, 'd');
  // The a's, the XON and "bc" fill the receive buffer exactly, so two bytes are left in it when
  // the handler stops at the XON. Those two and the 50 behind them have to arrive through later
  // interrupts.
  wire.Feed(burst);
  DeliverFed();
  EXPECT_EQ(ReadAll(), std::string(platform::Uart::kReceiveSize - 3, 'a') + "bc" + std::string(50, 'd'));
}

TEST_F(ComPortTest, EmptyRingReadsMinusOne) {
  OpenRemote();
  EXPECT_FALSE(ComCharReady());
  EXPECT_EQ(ComReadChar(), -1);
  wire.Feed("a");
  DeliverFed();
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(ComReadChar(), 'a');
  EXPECT_EQ(ComReadChar(), -1);
}

// Steps of 7 through 26 letters visit each letter before repeating, so a lost or swapped byte
// shows up. Only capitals come out, so no XON or XOFF slips into the data.
std::string Pattern(std::size_t count, int seed) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>('A' + (i * 7 + seed) % 26));
  return bytes;
}

TEST_F(ComPortTest, RingWrapsAround) {
  OpenRemote();
  std::string first = Pattern(1000, 0);
  wire.Feed(first);
  DeliverFed();
  EXPECT_EQ(ReadAll(), first);
  // Both indexes stand at 1000 by now: 24 bytes go into slots 1000 to 1023, the other 276 into
  // slots 0 to 275.
  std::string second = Pattern(300, 3);  // runs over the end of the ring
  wire.Feed(second);
  DeliverFed();
  EXPECT_EQ(ReadAll(), second);
}

TEST_F(ComPortTest, FullRingKeepsItsBytesAndDropsNewOnes) {
  OpenRemote();
  std::string flood = Pattern(1100, 1);
  wire.Feed(flood);
  DeliverFed();
  // One of the 1024 slots stays empty, because equal indexes mean an empty ring. The first 1023
  // bytes are kept and the last 77 dropped.
  EXPECT_EQ(ReadAll(), flood.substr(0, 1023));
  wire.Feed("z");
  DeliverFed();
  EXPECT_EQ(ReadAll(), "z") << "room again once read";
}

TEST_F(ComPortTest, XoffHoldsOutputUntilReleased) {
  struct Case {
    const char* name;
    const char* release;  // fed after the hold; nullptr: carrier drops
    const char* readable;
  };
  const Case cases[] = {{"XON", "\x11", ""}, {"other byte", "k", "k"}, {"carrier loss", nullptr, ""}};
  // The hook captures nothing, so what it works with lives in statics that are set again for each
  // case.
  static testing_support::LoopbackWire* line;
  static const char* release;
  static std::uint64_t release_at_ms;
  line = &wire;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenHeldByXoff();
    release = c.release;
    // Well past a minute, but within the send budget of 2160 ticks (118.7 s).
    release_at_ms = clock.MonotonicMs() + 110'000;
    sleeper.on_wait = [](testing_support::FakeSleeper& fake) {
      if (release_at_ms != 0 && fake.clock().MonotonicMs() >= release_at_ms) {
        // Any byte but XOFF lifts the hold, and "k" is also stored for the reader. A lost carrier
        // ends the wait without clearing the flag, and the byte still goes out because CTS is up.
        if (release != nullptr) line->Feed(release); else line->carrier = false;
        release_at_ms = 0;
      }
    };
    std::uint64_t start = clock.MonotonicMs();
    ComSendChar('!');
    EXPECT_GE(clock.MonotonicMs() - start, 110'000u);
    EXPECT_EQ(Sent(), "!");
    EXPECT_EQ(ReadAll(), c.readable) << "XON and XOFF never reach the reader";
    // The hook stays installed while the next case reopens the port; zero keeps it from acting
    // there.
    release_at_ms = 0;
  }
}

// A caller who sends XOFF and never XON holds one byte for the send budget; then the XOFF is
// given up and output flows again, so the door reaches its next time-limit test.
TEST_F(ComPortTest, AnXoffThatOutlastsTheBudgetIsGivenUp) {
  struct Case {
    const char* name;
    std::uint64_t cts_low_ms;  // CTS missing first: the XOFF wait continues the same count
  };
  // CTS and XOFF waits share one budget a run: after 30 s without CTS the XOFF gets only the rest,
  // so both cases last 2160 ticks in all.
  const Case cases[] = {{"XOFF alone", 0}, {"CTS wait first", 30'000}};
  static testing_support::LoopbackWire* line;
  static std::uint64_t cts_at_ms;
  line = &wire;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenHeldByXoff();
    wire.cts = c.cts_low_ms == 0;
    cts_at_ms = clock.MonotonicMs() + c.cts_low_ms;
    sleeper.on_wait = [](testing_support::FakeSleeper& fake) {
      if (fake.clock().MonotonicMs() >= cts_at_ms) line->cts = true;
    };
    std::uint16_t start_tick = platform::BiosTickCount();
    ComSendChar('a');
    // The cast back to 16 bits keeps the difference right even if the tick count wraps during the
    // wait.
    EXPECT_EQ(static_cast<std::uint16_t>(platform::BiosTickCount() - start_tick), 2160);
    EXPECT_EQ(Sent(), "a");
    std::uint64_t before_b = clock.MonotonicMs();
    ComSendChar('b');
    EXPECT_EQ(clock.MonotonicMs(), before_b) << "the next byte does not wait again";
    EXPECT_EQ(Sent(), "b");
    wire.Feed("\x13");  // a fresh XOFF holds output again
    DeliverFed();
    // From here the hook finds its time long past and keeps CTS up, so only the XOFF can hold 'c'.
    // The long wait shows that each run starts with a full budget.
    cts_at_ms = 0;
    std::uint64_t before_c = clock.MonotonicMs();
    ComSendChar('c');
    EXPECT_GT(clock.MonotonicMs() - before_c, 100'000u);
    EXPECT_EQ(Sent(), "c");
    sleeper.on_wait = nullptr;
  }
}

TEST_F(ComPortTest, SendRaisesModemControlBeforeEveryByte) {
  OpenRemote();
  // Clears DTR, RTS and OUT2 behind the driver's back; the send ORs 0Bh in again before it looks
  // at CTS.
  ComUart(1).Write(platform::Uart::kModemControl, 0x00);
  ComSendChar('a');
  EXPECT_EQ(ComUart(1).modem_control() & 0x0B, 0x0B);
  EXPECT_EQ(Sent(), "a");
}

TEST_F(ComPortTest, WithoutCtsAByteIsDroppedAfterTheBudget) {
  OpenRemote();
  wire.cts = false;
  std::uint16_t start_tick = platform::BiosTickCount();
  std::uint64_t start_ms = clock.MonotonicMs();
  ComSendChar('a');
  std::uint16_t ticks = static_cast<std::uint16_t>(platform::BiosTickCount() - start_tick);
  EXPECT_EQ(ticks, 2160);
  // The budget counts changes of the tick, and the first may come at once or nearly a full tick
  // after the wait begins, hence the tolerance of one tick.
  EXPECT_NEAR(static_cast<double>(clock.MonotonicMs() - start_ms), 2160 * kMsPerTick, kMsPerTick);
  EXPECT_EQ(Sent(), "");
  wire.cts = true;
  // A dropped run leaves nothing behind: the next send goes out at once when CTS is back, and 'a'
  // is not sent late.
  ComSendChar('b');
  EXPECT_EQ(Sent(), "b");
}

TEST_F(ComPortTest, StalledLineMakesSendsWaitThenDrop) {
  OpenRemote();
  // The wire takes nothing, so bytes pile up in the UART's transmit buffer. Once that is full, 'X'
  // waits for room until its budget is spent and is dropped, while the buffered bytes survive and
  // leave before 'Y'.
  wire.room = 0;
  std::string screen = Pattern(platform::Uart::kTransmitSize, 2);
  std::uint64_t start_ms = clock.MonotonicMs();
  for (char ch : screen) ComSendChar(static_cast<std::uint8_t>(ch));
  EXPECT_EQ(clock.MonotonicMs(), start_ms) << "the UART's buffer took these without waiting";
  ComSendChar('X');
  EXPECT_NEAR(static_cast<double>(clock.MonotonicMs() - start_ms), 2160 * kMsPerTick, 2 * kMsPerTick);
  wire.room = std::numeric_limits<std::size_t>::max();
  ComSendChar('Y');
  EXPECT_EQ(Sent(), screen + "Y");
}

// The fixture's clock, moved on a millisecond at every look: the coarse millisecond changes
// between any two steps of a send.
class TickingClock : public platform::Clock {
 public:
  // Replaces the fixture's clock on construction and puts it back on destruction, so the object
  // must not outlive the fixture's clock.
  explicit TickingClock(testing_support::FakeClock& clock) : clock_(clock) { platform::InstallClock(this); }
  ~TickingClock() override { platform::InstallClock(&clock_); }
  platform::TimeOfDay Now() override { return clock_.Now(); }
  platform::CalendarDate Today() override { return clock_.Today(); }
  std::int64_t UnixSeconds() override { return clock_.UnixSeconds(); }
  std::uint64_t MonotonicMs() override {
    clock_.Advance(1);
    return clock_.MonotonicMs();
  }

 private:
  testing_support::FakeClock& clock_;
};

// What one send of up to a FIFO's load holds reaches the line in one write, however late in a
// millisecond it comes: a key's echo, a backspace's blank between two backspaces.
TEST_F(ComPortTest, AFifosLoadReachesTheLineInOneWrite) {
  // 1, 3 and 16 bytes each fit in a single run, so each should reach the transmitter as one string
  // output.
  const std::string cases[] = {"x", "\b \b", Pattern(16, 4)};
  OpenRemote();
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Sent();
    const int writes = wire.writes;
    {
      // The inner block puts the fixture's clock back before the results are collected.
      TickingClock ticking(clock);
      ComSendBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    EXPECT_EQ(Sent(), text);
    EXPECT_EQ(wire.writes - writes, 1);
  }
}

void Queue(const std::string& text) {
  ComQueueBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Queued bytes stay out of the UART until something sends them, then go before anything else.
TEST_F(ComPortTest, QueuedBytesLeaveFirstAtTheNextSendPoint) {
  struct Case {
    const char* name;
    void (*send_point)();
    const char* sent_after;  // what the send point itself sends after the queue
  };
  // Close works as a send point only because ComClose sends the queue while the port still counts
  // as open; once it is closed, the queue is thrown away.
  const Case cases[] = {
      {"a send", [] { ComSendChar('!'); }, "!"},
      {"the wait point", [] { platform::WaitForEvent(0); }, ""},
      {"a file operation's send", [] { platform::SendPendingOutput(); }, ""},
      {"close", [] { ComClose(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenRemote();
    Sent();
    Queue("\x1b[1;1H");
    Queue("ab");
    platform::ServiceHardware();
    EXPECT_FALSE(ComUart(1).OutputPending());
    EXPECT_EQ(wire.TakeSent(), "") << "nothing reached the UART yet";
    c.send_point();
    platform::ServiceHardware();  // hands the UART's output to the line, sends nothing queued
    EXPECT_EQ(wire.TakeSent(), std::string("\x1b[1;1Hab") + c.sent_after);
  }
}

TEST_F(ComPortTest, AFullQueueIsSentBeforeItTakesMore) {
  OpenRemote();
  // 4000 + 200 exceeds the 4096 the queue holds, so the screen is sent before the 200 are queued.
  // 5000 can never fit, so it goes out directly, and that send empties the queue first, which
  // keeps the order.
  const std::string screen = Pattern(4000, 5), more = Pattern(200, 6), large = Pattern(5000, 7);
  Queue(screen);
  Queue(more);   // does not fit behind the screen
  Queue(large);  // more than the queue holds: sent at once, after what was queued
  EXPECT_EQ(Sent(), screen + more + large);
}

TEST_F(ComPortTest, AClosedPortQueuesNothing) {
  OpenRemote();
  ComClose();
  Queue("lost");
  EXPECT_EQ(Sent(), "");
  // Opening again shows that the refused bytes were not kept for a later session.
  OpenRemote();
  ComSendChar('x');
  EXPECT_EQ(Sent(), "x");
}

// The queue's send waits while the caller's XOFF holds it, at the wait point, which sends
// pending output itself: the queue must not go out a second time from there.
TEST_F(ComPortTest, AQueueHeldByXoffIsSentOnce) {
  static testing_support::LoopbackWire* line;
  static std::uint64_t release_at_ms;
  line = &wire;
  OpenHeldByXoff();
  release_at_ms = clock.MonotonicMs() + 5'000;
  sleeper.on_wait = [](testing_support::FakeSleeper& fake) {
    if (release_at_ms != 0 && fake.clock().MonotonicMs() >= release_at_ms) {
      line->Feed("\x11");
      release_at_ms = 0;
    }
  };
  // 100 bytes make six runs of 16 and one of 4. The first waits about 5 s for the XON, and each
  // pass of that wait comes back to ComSendQueued, which must return at once.
  const std::string page = Pattern(100, 8);
  Queue(page);
  ComSendQueued();
  sleeper.on_wait = nullptr;
  EXPECT_EQ(Sent(), page);
}

TEST_F(ComPortTest, CarrierFollowsTheLineWhileOpen) {
  OpenRemote();
  EXPECT_TRUE(ComCarrier());
  wire.carrier = false;
  EXPECT_FALSE(ComCarrier());
  ComClose();
  // The line still has no carrier here, but a closed port reports one whatever the wire says.
  EXPECT_TRUE(ComCarrier());
}

}  // namespace
