/*
 * Feeds bytes to a loopback wire standing behind COM1 and checks when they reach an interrupt
 * handler, then does the reverse for output through PortOutRun. Arm has to come before Arrive: it
 * installs the vector and opens the gates in the UART and the controllers, and Arrive then moves
 * the bytes in and lets the interrupt run. Handler drains the UART and leaves what it saw in
 * globals, which the tests compare afterwards.
 */
#include "platform/pc/io_ports.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/host/host.h"
#include "tests/support/loopback_wire.h"

namespace {

using namespace platform;

constexpr std::uint16_t kCom1 = 0x3F8;

// An InterruptHandler is a plain function pointer and cannot carry the fixture, so results pass
// through globals. The seen_ values are not reset between tests and mean something only after
// Handler has run.
int calls = 0;
bool send_eoi = true;
std::uint8_t seen_master_in_service = 0;
std::uint8_t seen_slave_in_service = 0;
bool seen_interrupt_flag = true;

// A minimal receive handler: takes every byte the UART holds and ends the interrupt.
void Handler() {
  ++calls;
  // Sampled before the end of interrupt below, which clears these bits.
  seen_master_in_service = MasterPic().in_service();
  seen_slave_in_service = SlavePic().in_service();
  seen_interrupt_flag = InterruptsEnabled();
  while (PortIn(kCom1 + 5) & 0x01) PortIn(kCom1);
  if (!send_eoi) return;
  if (ComUart(1).irq() >= 8) PortOut(0xA0, 0x20);
  PortOut(0x20, 0x20);
}

class IoPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = 0;
    send_eoi = true;
  }

  // COM1 set up to interrupt on line `irq` with its vector installed.
  void Arm(int irq) {
    ComUart(1).set_irq(irq);
    std::uint8_t vector = static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + irq - 8);
    SetInterruptVector(vector, Handler);
    PortOut(kCom1 + 4, 0x0B);
    PortOut(kCom1 + 1, 0x01);
    if (irq < 8) {
      PortOut(0x21, static_cast<std::uint8_t>(PortIn(0x21) & ~(1u << irq)));
    } else {
      PortOut(0xA1, static_cast<std::uint8_t>(PortIn(0xA1) & ~(1u << (irq - 8))));
    }
  }

  void Arrive(const char* bytes) {
    wire.Feed(bytes);
    ServiceSerialPorts();
  }

  testing_support::LoopbackWire wire;
  testing_support::FakeWiring wiring{&wire};
};

TEST_F(IoPortsTest, ReceivedDataInterruptsOnlyWhenEverythingAllows) {
  struct Case {
    const char* name;
    void (*block)();
    void (*unblock)();
  };
  const Case cases[] = {
      {"interrupt enable", [] { PortOut(kCom1 + 1, 0x00); }, [] { PortOut(kCom1 + 1, 0x01); }},
      {"OUT2", [] { PortOut(kCom1 + 4, 0x03); }, [] { PortOut(kCom1 + 4, 0x0B); }},
      {"PIC mask", [] { PortOut(0x21, PortIn(0x21) | 0x10); }, [] { PortOut(0x21, PortIn(0x21) & 0xEF); }},
      {"interrupt flag", [] { DisableInterrupts(); }, [] { EnableInterrupts(); }},
  };
  Arm(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls = 0;
    c.block();
    Arrive("a");
    // A second service point shows that the byte is held by the gate, not merely late.
    ServiceSerialPorts();
    EXPECT_EQ(calls, 0);
    c.unblock();
    EXPECT_EQ(calls, 1) << "delivered as soon as it is allowed";
    EXPECT_EQ(seen_master_in_service, 0x10);
    EXPECT_FALSE(seen_interrupt_flag) << "handlers run with interrupts off";
    EXPECT_TRUE(InterruptsEnabled());
  }
}

TEST_F(IoPortsTest, LineStaysInServiceUntilEndOfInterrupt) {
  Arm(4);
  send_eoi = false;
  Arrive("a");
  EXPECT_EQ(calls, 1);
  Arrive("b");
  ServiceSerialPorts();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(MasterPic().in_service(), 0x10);
  PortOut(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(PortIn(0x20), 0x10);
  // Set before the port write, because that write itself delivers 'b' and its handler run must end
  // its own interrupt.
  send_eoi = true;
  PortOut(0x20, 0x20);
  EXPECT_EQ(calls, 2) << "'b' waited for the end of interrupt";
  Arrive("c");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(MasterPic().in_service(), 0);
}

TEST_F(IoPortsTest, SecondControllerGoesThroughTheCascade) {
  Arm(10);
  Arrive("a");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_master_in_service, 0x04);
  EXPECT_EQ(seen_slave_in_service, 0x04);
  EXPECT_EQ(MasterPic().in_service(), 0);
  EXPECT_EQ(SlavePic().in_service(), 0);

  PortOut(0x21, PortIn(0x21) | 0x04);  // cascade masked
  Arrive("b");
  EXPECT_EQ(calls, 1);
  PortOut(0x21, PortIn(0x21) & 0xFB);
  EXPECT_EQ(calls, 2);
}

TEST_F(IoPortsTest, HigherPriorityLineInServiceHoldsLowerOnesBack) {
  testing_support::LoopbackWire second;
  wiring.Plug(2, &second);
  Arm(4);
  // Static so that the captureless lambda can reach it, and therefore zeroed by hand.
  static int com2_calls;
  com2_calls = 0;
  SetInterruptVector(0x0B, [] {
    ++com2_calls;
    while (PortIn(0x2F8 + 5) & 0x01) PortIn(0x2F8);
    PortOut(0x20, 0x20);
  });
  PortOut(0x2F8 + 4, 0x0B);
  PortOut(0x2F8 + 1, 0x01);
  PortOut(0x21, PortIn(0x21) & 0xF7);

  send_eoi = false;
  second.Feed("x");
  ServiceSerialPorts();
  EXPECT_EQ(com2_calls, 1);
  Arrive("a");  // line 4 is lower priority than 3, but 3 is done
  EXPECT_EQ(calls, 1);
  second.Feed("y");
  ServiceSerialPorts();
  EXPECT_EQ(com2_calls, 2) << "line 3 outranks line 4 in service";
  PortOut(0x20, 0x20);
  // `second` dies with this test body, before the fixture's wiring does.
  wiring.Plug(2, nullptr);
}

TEST_F(IoPortsTest, UnusedPortsReadAsFF) {
  EXPECT_EQ(PortIn(0x3F0), 0xFF);
  EXPECT_EQ(PortIn(0x300), 0xFF);
  PortOut(0x300, 0x12);  // ignored
  EXPECT_EQ(PortIn(0x21), 0xFB);
  EXPECT_EQ(PortIn(0xA1), 0xFF);
}

// A string output to the transmitter goes out in order and stops where a stalled line leaves
// no room, so that the driver can wait and send the rest: nothing is lost or doubled.
TEST_F(IoPortsTest, AStringOutputStopsWhereTheTransmitterIsFull) {
  wire.room = 0;
  // 4196 bytes: 4096 fill the buffer and 100 are left over.
  std::string text(Uart::kTransmitSize + 100, ' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t first = PortOutRun(kCom1, bytes, text.size());
  EXPECT_EQ(first, Uart::kTransmitSize);
  EXPECT_EQ(PortIn(kCom1 + 5) & 0x20, 0);
  EXPECT_EQ(PortOutRun(kCom1, bytes + first, text.size() - first), 0u);
  wire.room = std::numeric_limits<std::size_t>::max();
  ServiceSerialPorts();
  EXPECT_EQ(PortOutRun(kCom1, bytes + first, text.size() - first), text.size() - first);
  // The last 100 bytes may still be collected in the UART.
  SendSerialOutput();
  EXPECT_EQ(wire.TakeSent(), text);
}

}  // namespace
