#include "door/serial/com_port.h"

#include <cstring>

#include "door/session/door_session.h"
#include "platform/pc/io_ports.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace {

// UART registers, as offsets from the port base.
constexpr std::uint16_t kData = 0;
constexpr std::uint16_t kInterruptEnable = 1;
constexpr std::uint16_t kInterruptId = 2;  // FIFO control on write
constexpr std::uint16_t kLineControl = 3;
constexpr std::uint16_t kModemControl = 4;
constexpr std::uint16_t kLineStatus = 5;
constexpr std::uint16_t kModemStatus = 6;

constexpr std::uint8_t kDtrRtsOut2 = 0x0B;
constexpr std::uint8_t kOut2Off = 0xF7;
constexpr std::uint8_t kRtsOff = 0xFD;
constexpr std::uint8_t kReceivedDataOnly = 0x01;
constexpr std::uint8_t kDlab = 0x80;
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrThrEmpty = 0x20;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrCarrier = 0x80;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

constexpr std::uint16_t kFirstController = 0x20;
constexpr std::uint16_t kSecondController = 0xA0;

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

constexpr std::uint16_t kBufferSize = 1024;
// What ComQueueBytes holds at most: a screen's worth, as much as the UART's transmitter collects.
constexpr std::size_t kQueueSize = 4096;
// Bytes sent for one look at the handshake: a 16550's transmit FIFO.
constexpr std::size_t kFifoRun = 16;
constexpr int kSendBudgetTicks = 2160;
constexpr std::int32_t kDivisorClock = 115200;
// How long one pass of a send held up (CTS, XOFF, a full transmitter) gives the processor back at
// the wait point; a pass ends early when the line becomes readable or writable, and is shorter
// than a tick, so no change of the tick count is missed.
constexpr int kPollMs = 5;

struct PortEntry {
  std::uint16_t base;
  std::uint8_t vector;
  std::uint8_t mask_bit;
};
constexpr PortEntry kPorts[4] = {
    {0x3F8, 0x0C, 0x10},
    {0x2F8, 0x0B, 0x08},
    {0x3E8, 0x0C, 0x10},
    {0x2E8, 0x0B, 0x08},
};

struct FifoEntry {
  int level;
  std::uint8_t control;
};
constexpr FifoEntry kFifoLevels[] = {{1, 0x01}, {4, 0x41}, {8, 0x81}, {14, 0xC1}};

struct ComState {
  bool open = false;
  std::uint16_t base = 0;
  std::uint8_t vector = 0;
  std::uint8_t irq_mask = 0;
  std::uint16_t controller = kFirstController;
  std::uint16_t second_controller = 0;
  platform::InterruptHandler saved_vector = nullptr;
  // The handler writes tail, the slots at tail and the XOFF flag; the main line writes head,
  // and clears the XOFF flag only at open (interrupts off) and when an XOFF outlasts a send's
  // budget.
  volatile std::uint16_t head = 0;
  volatile std::uint16_t tail = 0;
  volatile bool xoff = false;
  std::size_t queued = 0;       // bytes in ComSendQueue
  bool sending_queued = false;  // ComSendQueued is under way (and may wait)
};

ComState com;
std::uint8_t ComReceiveBuffer[kBufferSize];
std::uint8_t ComSendQueue[kQueueSize];

std::uint8_t In(std::uint16_t offset) { return platform::PortIn(com.base + offset); }
void Out(std::uint16_t offset, std::uint8_t value) { platform::PortOut(com.base + offset, value); }

// Stores one received byte. A full ring keeps what it holds and drops the new byte.
void StoreReceived(std::uint8_t b) {
  std::uint16_t next = static_cast<std::uint16_t>((com.tail + 1) % kBufferSize);
  if (next == com.head) return;
  ComReceiveBuffer[com.tail] = b;
  com.tail = next;
}

void ComInterruptHandler() {
  if ((In(kInterruptId) & 0x07) == 0x04) {
    do {
      std::uint8_t b = In(kData);
      if (b == kXoff) {
        com.xoff = true;
        break;
      }
      if (b == kXon) {
        com.xoff = false;
        break;
      }
      com.xoff = false;
      StoreReceived(b);
    } while (In(kLineStatus) & kLsrDataReady);
  }
  if (com.second_controller) platform::PortOut(kSecondController, kEndOfInterrupt);
  platform::PortOut(kFirstController, kEndOfInterrupt);
}

// A run's budget for its waits (CTS, XOFF, room in the transmitter), in ticks counted from its
// first wait: a run that never waits never reads the tick count.
struct SendBudget {
  bool counting = false;
  std::uint16_t last_tick = 0;
  int ticks_left = kSendBudgetTicks;

  // One pass of a send wait: gives the processor back, then takes a tick off the budget when the
  // tick count has moved. False when the budget is spent.
  bool SpendWait() {
    if (!counting) {
      last_tick = platform::BiosTickCount();
      counting = true;
    }
    platform::WaitForEvent(kPollMs);
    std::uint16_t now = platform::BiosTickCount();
    if (now != last_tick) {
      last_tick = now;
      if (--ticks_left <= 0) return false;
    }
    return true;
  }
};

// The sends themselves, in runs of up to a FIFO's load (ComSendBytes).
void SendRuns(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t run = count < kFifoRun ? count : kFifoRun;
    SendBudget budget;
    Out(kModemControl, In(kModemControl) | kDtrRtsOut2);
    bool clear = true;
    while (clear && !(In(kModemStatus) & kMsrCts)) clear = budget.SpendWait();
    // A caller's XOFF holds the run until XON (or any other byte) or a lost carrier, but only
    // within the same budget: an XOFF that outlasts it is taken as stale and cleared (here by the
    // main line, the handler's only other writer of the flag), and the run goes on. Otherwise a
    // caller who never sends XON would hold the door past its time and inactivity limits, which
    // are only tested between writes.
    while (clear && com.xoff && (In(kModemStatus) & kMsrCarrier)) {
      if (!budget.SpendWait()) {
        com.xoff = false;
        break;
      }
    }
    // Without CTS within the budget the run is dropped. The run goes as one string output, as
    // far as the transmitter has room; the rest waits for room.
    for (std::size_t sent = 0; clear && sent < run;) {
      while (clear && !(In(kLineStatus) & kLsrThrEmpty)) clear = budget.SpendWait();
      if (!clear) break;
      platform::DisableInterrupts();
      sent += platform::PortOutRun(com.base + kData, bytes + sent, run - sent);
      platform::EnableInterrupts();
    }
    bytes += run;
    count -= run;
  }
}

}  // namespace

void ComOpen(int port) {
  if (com.open || port < 1 || port > 4) return;
  std::int16_t irq = Door().NonstandardIrq;
  if (irq < 0 || irq > 15) irq = 0;  // not an interrupt line: the port's standard one
  com.second_controller = irq <= 7 ? 0 : 1;
  com.controller = irq <= 7 ? kFirstController : kSecondController;
  const PortEntry& entry = kPorts[port - 1];
  com.base = entry.base;
  if (irq == 0) {
    com.vector = entry.vector;
    com.irq_mask = entry.mask_bit;
  } else {
    com.vector = static_cast<std::uint8_t>(irq <= 7 ? irq + 0x08 : irq + 0x68);
    com.irq_mask = static_cast<std::uint8_t>(1u << (irq % 8));
  }

  In(kData);
  In(kInterruptId);

  platform::DisableInterrupts();
  com.saved_vector = platform::GetInterruptVector(com.vector);
  platform::SetInterruptVector(com.vector, ComInterruptHandler);
  // A port opened anew starts with an empty ring and no XOFF from an earlier caller.
  com.head = 0;
  com.tail = 0;
  com.xoff = false;
  com.queued = 0;
  Out(kModemControl, In(kModemControl) | kDtrRtsOut2);
  Out(kInterruptEnable, kReceivedDataOnly);
  platform::PortOut(com.controller + 1,
                    static_cast<std::uint8_t>(platform::PortIn(com.controller + 1) & ~com.irq_mask));
  platform::EnableInterrupts();

  ComSetFifo(14);
  com.open = true;
  platform::SetQueuedOutputSender(ComSendQueued);
}

void ComSetFifo(int level) {
  std::uint8_t control = 0x00;
  for (const FifoEntry& entry : kFifoLevels) {
    if (entry.level == level) control = entry.control;
  }
  Out(kInterruptId, control);
}

void ComClose() {
  if (!com.open) return;
  ComSendQueued();
  com.open = false;
  ComSetFifo(0);
  platform::DisableInterrupts();
  platform::PortOut(com.controller + 1,
                    static_cast<std::uint8_t>(platform::PortIn(com.controller + 1) | com.irq_mask));
  Out(kInterruptEnable, 0x00);
  Out(kModemControl, In(kModemControl) & kOut2Off);
  platform::SetInterruptVector(com.vector, com.saved_vector);
  platform::EnableInterrupts();
  Out(kModemControl, In(kModemControl) & kRtsOff);
}

void ComSetSpeed(std::int32_t speed) {
  if (speed <= 0) return;
  // Above 115200 the divisor would be 0, which the UART cannot take: run at its fastest.
  std::int32_t divisor = speed > kDivisorClock ? 1 : kDivisorClock / speed;
  platform::DisableInterrupts();
  std::uint8_t line = In(kLineControl);
  Out(kLineControl, line | kDlab);
  Out(kData, static_cast<std::uint8_t>(divisor & 0xFF));
  Out(kInterruptEnable, static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
  Out(kLineControl, line);
  platform::EnableInterrupts();
}

void ComSetLine(int data_bits, int parity, int stop_bits) {
  static constexpr std::uint8_t kParityBits[3] = {0x00, 0x18, 0x08};  // none, even, odd
  if (data_bits < 5 || data_bits > 8 || parity < 0 || parity > 2 ||
      (stop_bits != 1 && stop_bits != 2)) {
    return;
  }
  std::uint8_t line = static_cast<std::uint8_t>((data_bits - 5) | (stop_bits == 2 ? 0x04 : 0x00) |
                                                kParityBits[parity]);
  platform::DisableInterrupts();
  Out(kLineControl, line);
  platform::EnableInterrupts();
}

void ComSetParams(std::int32_t speed, int data_bits, int parity, int stop_bits) {
  if (!com.open) return;
  ComSetSpeed(speed);
  ComSetLine(data_bits, parity, stop_bits);
}

bool ComCharReady() { return com.head != com.tail; }

std::int16_t ComReadChar() {
  if (com.head == com.tail) return -1;
  std::uint8_t b = ComReceiveBuffer[com.head];
  com.head = static_cast<std::uint16_t>((com.head + 1) % kBufferSize);
  return b;
}

void ComSendChar(std::uint8_t ch) { ComSendBytes(&ch, 1); }

void ComSendBytes(const std::uint8_t* bytes, std::size_t count) {
  ComSendQueued();
  SendRuns(bytes, count);
}

void ComQueueBytes(const std::uint8_t* bytes, std::size_t count) {
  if (!com.open) return;
  // Only the end of the program writes while the queue is being sent (a wait of that send took
  // an ending signal): its last words go out at once.
  if (com.sending_queued || count > kQueueSize) return ComSendBytes(bytes, count);
  if (com.queued + count > kQueueSize) ComSendQueued();
  std::memcpy(ComSendQueue + com.queued, bytes, count);
  com.queued += count;
}

void ComSendQueued() {
  if (!com.open) com.queued = 0;  // closed while its queue was being sent: no port to send to
  if (com.sending_queued || com.queued == 0) return;
  com.sending_queued = true;
  SendRuns(ComSendQueue, com.queued);
  com.queued = 0;
  com.sending_queued = false;
}

// Callers ask only in remote mode, where the port was opened at start-up. A port that was never
// opened (a drop file naming no port 1-4) has no line to lose: it reports a carrier, so such a
// session runs on the local keyboard instead of ending at once.
bool ComCarrier() {
  if (!com.open) return true;
  return (In(kModemStatus) & kMsrCarrier) != 0;
}

bool ComIsOpen() { return com.open; }
