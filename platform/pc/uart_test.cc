#include "platform/pc/uart.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/loopback_wire.h"

namespace {

using platform::Uart;
using testing_support::LoopbackWire;

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override { uart.Reset(&wire); }

  std::string ReadReceived() {
    std::string got;
    while (uart.Read(Uart::kLineStatus) & 0x01) got.push_back(static_cast<char>(uart.Read(Uart::kData)));
    return got;
  }

  LoopbackWire wire;
  Uart uart{4};
  std::uint64_t now_ms = 1000;
};

TEST_F(UartTest, DivisorLatchSharesTheFirstTwoRegisters) {
  uart.Write(Uart::kInterruptEnable, 0x01);
  uart.Write(Uart::kLineControl, 0x83);
  uart.Write(Uart::kData, 0x80);
  uart.Write(Uart::kInterruptEnable, 0x01);
  EXPECT_EQ(uart.divisor(), 0x0180);
  EXPECT_EQ(wire.divisor, 0x0180);
  EXPECT_EQ(uart.Read(Uart::kData), 0x80);
  EXPECT_EQ(uart.Read(Uart::kInterruptEnable), 0x01);
  uart.Write(Uart::kLineControl, 0x03);
  EXPECT_EQ(uart.Read(Uart::kInterruptEnable), 0x01) << "the interrupt enable register is back";
  EXPECT_EQ(wire.line_control, 0x03);
  uart.Write(Uart::kData, 'q');
  uart.SendPending();
  EXPECT_EQ(wire.TakeSent(), "q") << "with DLAB clear, offset 0 is the transmitter";
}

TEST_F(UartTest, InterruptIdentificationFollowsFifoTriggerLevel) {
  struct Case {
    std::uint8_t fifo_control;
    std::size_t bytes;
    std::uint8_t interrupt_id;
  };
  const Case cases[] = {
      {0x00, 0, 0x01}, {0x00, 1, 0x04},  // no FIFO: every byte is "data available"
      {0xC1, 0, 0xC1}, {0xC1, 5, 0xCC},  // fewer than 14 and the line quiet: time-out
      {0xC1, 14, 0xC4}, {0x41, 4, 0xC4}, {0x41, 3, 0xCC}, {0x81, 8, 0xC4}, {0x01, 1, 0xC4},
  };
  for (const Case& c : cases) {
    uart.Reset(&wire);
    uart.Write(Uart::kInterruptEnable, 0x01);
    uart.Write(Uart::kInterruptId, c.fifo_control);
    wire.Feed(std::string(c.bytes, 'x'));
    uart.Service(now_ms);
    EXPECT_EQ(uart.Read(Uart::kInterruptId), c.interrupt_id)
        << std::hex << int(c.fifo_control) << " with " << c.bytes;
    ReadReceived();
  }
}

TEST_F(UartTest, InterruptLineNeedsEnableBitAndOut2) {
  wire.Feed("a");
  uart.Service(now_ms);
  struct Case {
    std::uint8_t interrupt_enable;
    std::uint8_t modem_control;
    bool request;
  };
  const Case cases[] = {{0x01, 0x08, true}, {0x00, 0x08, false}, {0x01, 0x03, false}, {0x02, 0x0B, false}};
  for (const Case& c : cases) {
    uart.Write(Uart::kInterruptEnable, c.interrupt_enable);
    uart.Write(Uart::kModemControl, c.modem_control);
    EXPECT_EQ(uart.InterruptRequest(), c.request) << int(c.interrupt_enable) << "/" << int(c.modem_control);
  }
  EXPECT_EQ(ReadReceived(), "a");
  uart.Write(Uart::kInterruptEnable, 0x01);
  uart.Write(Uart::kModemControl, 0x08);
  EXPECT_FALSE(uart.InterruptRequest()) << "nothing left to report";
}

TEST_F(UartTest, ModemLinesBothWays) {
  uart.Write(Uart::kModemControl, 0x01);
  EXPECT_TRUE(wire.dtr);
  EXPECT_FALSE(wire.rts);
  uart.Write(Uart::kModemControl, 0x02);
  EXPECT_FALSE(wire.dtr);
  EXPECT_TRUE(wire.rts);

  std::uint8_t first = uart.Read(Uart::kModemStatus);
  EXPECT_EQ(first & 0xB0, 0xB0) << "CTS, DSR and DCD up";
  EXPECT_EQ(uart.Read(Uart::kModemStatus) & 0x0F, 0) << "no change since the last read";
  wire.carrier = false;
  std::uint8_t dropped = uart.Read(Uart::kModemStatus);
  EXPECT_EQ(dropped & 0x80, 0);
  EXPECT_NE(dropped & 0x08, 0) << "delta carrier";
  wire.cts = false;
  EXPECT_EQ(uart.Read(Uart::kModemStatus) & 0x11, 0x01) << "CTS down, delta CTS";
}

TEST_F(UartTest, ReadsTheWireOnlyAsFastAsTheReceiverIsEmptied) {
  std::string flood(1000, 'f');
  wire.Feed(flood);
  uart.Service(now_ms);
  EXPECT_EQ(uart.received_count(), Uart::kReceiveSize);
  EXPECT_EQ(wire.unread(), flood.size() - Uart::kReceiveSize) << "the rest waits on the line";
  uart.Service(now_ms + 5);
  EXPECT_EQ(wire.unread(), flood.size() - Uart::kReceiveSize) << "not read on while full";
  std::string got;
  for (int i = 0; i < 100 && got.size() < flood.size(); ++i) {
    got += ReadReceived();
    uart.Service(now_ms + 10 + i);
  }
  EXPECT_EQ(got, flood);
}

TEST_F(UartTest, OutputGoesToTheWireInBatches) {
  // A send loop passes a service point before every byte, within one millisecond.
  std::string text(1000, 'o');
  for (char ch : text) {
    uart.Service(now_ms);
    uart.Write(Uart::kData, static_cast<std::uint8_t>(ch));
  }
  EXPECT_LE(wire.writes, 1);
  uart.Service(now_ms);  // the writes stopped: the next point is a waiting point
  uart.Service(now_ms);
  EXPECT_EQ(wire.TakeSent(), text);
  EXPECT_EQ(wire.writes, 1);
}

TEST_F(UartTest, TransmitterEmptyOnlyFallsWhenTheBufferIsFullAndTheLineStalls) {
  wire.room = 10;
  for (std::size_t i = 0; i < Uart::kTransmitSize + 10; ++i) {
    ASSERT_NE(uart.Read(Uart::kLineStatus) & 0x20, 0) << "byte " << i;
    uart.Write(Uart::kData, static_cast<std::uint8_t>('0' + i % 10));
  }
  EXPECT_EQ(uart.Read(Uart::kLineStatus) & 0x60, 0);
  wire.room = std::numeric_limits<std::size_t>::max();
  uart.Service(now_ms + 1);
  uart.Service(now_ms + 2);
  EXPECT_EQ(uart.Read(Uart::kLineStatus) & 0x60, 0x60);
  std::string sent = wire.TakeSent();
  ASSERT_EQ(sent.size(), Uart::kTransmitSize + 10);
  for (std::size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i], '0' + i % 10) << i;
}

TEST_F(UartTest, DroppingOut2SendsWhatIsLeft) {
  uart.Write(Uart::kModemControl, 0x0B);
  uart.Write(Uart::kData, 'b');
  uart.Write(Uart::kData, 'y');
  uart.Write(Uart::kData, 'e');
  uart.Write(Uart::kModemControl, 0x03);
  EXPECT_EQ(wire.TakeSent(), "bye");
}

// A line that tells when a look at it last found nothing to read.
class LookedAtWire : public LoopbackWire {
 public:
  bool NothingToReadAt(std::uint64_t now_ms) const override { return now_ms == nothing_at_ms; }
  std::uint64_t nothing_at_ms = ~std::uint64_t{0};
};

// The line is read at a waiting point unless the wait's poll has just found it quiet, and in a
// run of writes once a millisecond unless a look in that millisecond found nothing; a read left
// out loses nothing, the byte is taken at the next point that reads.
TEST(UartLineReadTest, TheLineIsReadOnlyWhenItMayHaveSomething) {
  struct Case {
    const char* name;
    bool writing;         // the service comes in a run of writes
    bool line_quiet;      // the wait's poll found nothing
    bool looked_now;      // a look in this millisecond found nothing
    bool reads;
  };
  const Case cases[] = {
      {"after a sleep", false, false, false, true},
      {"after a sleep whose poll found the line quiet", false, true, false, false},
      {"after a sleep, a look earlier in the millisecond", false, false, true, true},
      {"in a run of writes, a new millisecond", true, false, false, true},
      {"in a run of writes, nothing found this millisecond", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookedAtWire wire;
    Uart uart{4};
    uart.Reset(&wire);
    const std::uint64_t now_ms = 1000;
    uart.Service(now_ms - 1);  // read once, empty: the next read is due at a new millisecond
    wire.Feed("k");
    if (c.looked_now) wire.nothing_at_ms = now_ms;
    if (c.writing) uart.Write(Uart::kData, 'o');
    const int reads_before = wire.reads;
    uart.Service(now_ms, c.line_quiet);
    EXPECT_EQ(wire.reads - reads_before, c.reads ? 1 : 0);
    EXPECT_EQ(uart.received_count(), c.reads ? 1u : 0u);
    uart.Service(now_ms + 1);
    EXPECT_EQ(uart.received_count(), 1u) << "the byte is there at the next read";
  }
}

// A string output leaves the UART as its bytes written one by one do: as many taken, the same
// line status, the same bytes on the line in as many writes, whatever room the line has.
TEST(UartStringOutputTest, AStringOutputIsItsBytesWrittenOneByOne) {
  struct Case {
    const char* name;
    std::size_t room;  // the line takes this much, then stalls
    std::size_t bytes;
  };
  constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
  const Case cases[] = {
      {"a short run", kUnlimited, 10},
      {"more than the buffer, the line taking all", kUnlimited, 3 * Uart::kTransmitSize + 7},
      {"a stalled line", 0, Uart::kTransmitSize + 5},
      {"a line that takes part of a full buffer", 100, 2 * Uart::kTransmitSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (std::size_t i = 0; i < c.bytes; ++i) text.push_back(static_cast<char>('a' + i % 26));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    LoopbackWire one_by_one_wire, run_wire;
    one_by_one_wire.room = run_wire.room = c.room;
    Uart one_by_one{4}, run{4};
    one_by_one.Reset(&one_by_one_wire);
    run.Reset(&run_wire);
    std::size_t written = 0;
    while (written < c.bytes && (one_by_one.Read(Uart::kLineStatus) & 0x20)) {
      one_by_one.Write(Uart::kData, bytes[written++]);
    }
    EXPECT_EQ(run.WriteTransmitRun(bytes, c.bytes), written);
    EXPECT_EQ(run.Read(Uart::kLineStatus), one_by_one.Read(Uart::kLineStatus));
    EXPECT_EQ(run_wire.sent(), one_by_one_wire.sent());
    EXPECT_EQ(run_wire.writes, one_by_one_wire.writes);
    run_wire.room = one_by_one_wire.room = kUnlimited;
    run.SendPending();
    one_by_one.SendPending();
    EXPECT_EQ(run_wire.sent(), one_by_one_wire.sent()) << "and what was left over";
  }
}

}  // namespace
