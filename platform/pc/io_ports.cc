#include "platform/pc/io_ports.h"

#include <cstdlib>

#include "platform/line/caller_line.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

constexpr std::uint16_t kUartBases[kComPorts] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kStandardIrqs[kComPorts] = {4, 3, 4, 3};
constexpr std::uint16_t kMasterPort = 0x20;
constexpr std::uint16_t kSlavePort = 0xA0;
constexpr int kCascadeLine = 2;
// The BIOS leaves the cascade line open and every line we model masked.
constexpr std::uint8_t kMasterMaskAtStart = 0xFB;
// More deliveries than this at one point wait for the next point (a handler that never clears
// its device's condition cannot hang the program).
constexpr int kMaxDeliveriesPerPoint = 256;
constexpr int kDrainMs = 2000;

struct Machine {
  Uart uarts[kComPorts] = {Uart(kStandardIrqs[0]), Uart(kStandardIrqs[1]), Uart(kStandardIrqs[2]),
                   Uart(kStandardIrqs[3])};
  std::uint8_t wired_mask = 0;  // bit i: COM(i + 1)'s UART has its wire

  bool wired(int index) const { return (wired_mask >> index) & 1; }
  int watched_in[kComPorts] = {-1, -1, -1, -1};
  int watched_out[kComPorts] = {-1, -1, -1, -1};
  Pic master{0x08, kMasterMaskAtStart};
  Pic slave{0x70};
  InterruptHandler vectors[256] = {};
  bool interrupt_flag = true;
  bool delivering = false;
  bool exit_flush_registered = false;
};

// Built by the compiler, so it is there before any code runs, and reached without a guard at
// each of the many port accesses a byte takes.
constinit Machine machine;

Machine& M() { return machine; }

NullWire g_no_line;

// Not part of the machine: a driver's queue outlives a fresh start of the devices.
QueuedOutputSender queued_output_sender = nullptr;

void SendQueuedOutput() {
  if (queued_output_sender != nullptr) queued_output_sender();
}

// The wait point serves the lines from the first wire or driver's queue on: before, they have
// nothing to send or take in.
bool lines_served = false;
void ServeLinesFromNowOn() {
  if (lines_served) return;
  lines_served = true;
  ServeLinesAtWaitPoint({SendSerialOutput, ServiceSerialPorts, SerialCarrierNeedsAsking});
}

std::uint64_t BytesTakenFromWires() {
  Machine& m = M();
  std::uint64_t taken = 0;
  for (unsigned mask = m.wired_mask; mask != 0; mask &= mask - 1)
    taken += m.uarts[__builtin_ctz(mask)].bytes_taken();
  return taken;
}

// Keeps the wait point watching the descriptors the UART's wire needs. True when the wire has
// just given up its input descriptor: its line ended, and no descriptor will report that now.
bool UpdateWatches(int index) {
  Machine& m = M();
  SerialWire* wire = m.uarts[index].wire();
  int in_fd = wire != nullptr ? wire->InputFd() : -1;
  const bool line_ended = wire != nullptr && in_fd < 0 && m.watched_in[index] >= 0;
  if (in_fd != m.watched_in[index]) {
    if (m.watched_in[index] >= 0) UnwatchInput(m.watched_in[index]);
    if (in_fd >= 0) WatchInput(in_fd);
    m.watched_in[index] = in_fd;
  }
  int out_fd = (wire != nullptr && m.uarts[index].OutputPending()) ? wire->OutputFd() : -1;
  if (out_fd != m.watched_out[index]) {
    if (m.watched_out[index] >= 0) UnwatchOutput(m.watched_out[index]);
    if (out_fd >= 0) WatchOutput(out_fd);
    m.watched_out[index] = out_fd;
  }
  return line_ended;
}

void Wire(int index, SerialWire* wire, int irq) {
  ServeLinesFromNowOn();
  Machine& m = M();
  m.uarts[index].Reset(wire);
  m.uarts[index].set_irq(irq);
  m.wired_mask = static_cast<std::uint8_t>(m.wired_mask | (1u << index));
  UpdateWatches(index);
}

int ConfiguredIrq(int index) {
  static const char* const kVariables[kComPorts] = {"QUIZLORD_COM1_IRQ", "QUIZLORD_COM2_IRQ",
                                            "QUIZLORD_COM3_IRQ", "QUIZLORD_COM4_IRQ"};
  const char* text = std::getenv(kVariables[index]);
  if (text == nullptr) return kStandardIrqs[index];
  char* end = nullptr;
  long irq = std::strtol(text, &end, 10);
  return (end != text && *end == '\0' && irq >= 0 && irq <= 15) ? static_cast<int>(irq)
                                                                : kStandardIrqs[index];
}

[[gnu::noinline]] void WireConfiguredLine(int index) {
  Machine& m = M();
  Wire(index, OpenConfiguredWire(index + 1), ConfiguredIrq(index));
  if (!m.exit_flush_registered) {
    m.exit_flush_registered = true;
    std::atexit(FlushSerialOutput);
  }
}

// At every access to a UART's ports; only the first one wires it.
inline Uart& WiredUart(int index) {
  Machine& m = M();
  if (!m.wired(index)) WireConfiguredLine(index);
  return m.uarts[index];
}

// Bit n set while something drives IRQ line n. Line 2 of an AT is wired to line 9.
std::uint16_t Requests() {
  Machine& m = M();
  std::uint16_t requests = 0;
  for (unsigned mask = m.wired_mask; mask != 0; mask &= mask - 1) {
    const int i = __builtin_ctz(mask);
    if (!m.uarts[i].InterruptRequest()) continue;
    int irq = m.uarts[i].irq() == kCascadeLine ? 9 : m.uarts[i].irq();
    requests = static_cast<std::uint16_t>(requests | (1u << irq));
  }
  return requests;
}

std::uint8_t MasterRequests(std::uint16_t requests, int slave_line) {
  std::uint8_t lines = static_cast<std::uint8_t>(requests & 0xFF);
  if (slave_line >= 0) lines |= 1u << kCascadeLine;
  return lines;
}

// True when some wired UART drives its interrupt line: the question asked at every port access,
// answered inline since the answer is nearly always no.
inline bool AnyRequest() {
  const Machine& m = M();
  for (unsigned mask = m.wired_mask; mask != 0; mask &= mask - 1) {
    if (m.uarts[__builtin_ctz(mask)].InterruptRequest()) return true;
  }
  return false;
}

// Kept out of line, so that the question before it stays inline at every port access.
[[gnu::noinline]] void DeliverRequests() {
  Machine& m = M();
  m.delivering = true;
  for (int round = 0; round < kMaxDeliveriesPerPoint; ++round) {
    std::uint16_t requests = Requests();
    if (requests == 0) break;
    int slave_line = m.slave.Deliverable(static_cast<std::uint8_t>(requests >> 8));
    int line = m.master.Deliverable(MasterRequests(requests, slave_line));
    if (line < 0) break;
    bool from_slave = line == kCascadeLine && slave_line >= 0;
    std::uint8_t vector = from_slave ? static_cast<std::uint8_t>(m.slave.vector_base() + slave_line)
                                     : static_cast<std::uint8_t>(m.master.vector_base() + line);
    InterruptHandler handler = m.vectors[vector];
    if (handler == nullptr) break;  // nobody serves it: the request stays pending
    m.master.Acknowledge(line);
    if (from_slave) m.slave.Acknowledge(slave_line);
    m.interrupt_flag = false;
    handler();
    m.interrupt_flag = true;
  }
  m.delivering = false;
}

inline void DeliverInterrupts() {
  const Machine& m = M();
  if (m.interrupt_flag && !m.delivering && AnyRequest()) DeliverRequests();
}

// What the line cannot take at once is waited for, at most `timeout_ms`.
void Drain(int index, int timeout_ms) {
  Uart& uart = M().uarts[index];
  const std::uint64_t until = GetClock().MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
  while (!uart.SendPending()) {
    const int fd = uart.wire() != nullptr ? uart.wire()->OutputFd() : -1;
    const std::uint64_t now = GetClock().MonotonicMs();
    if (fd < 0 || now >= until) return;
    WaitForDescriptor(fd, true, static_cast<int>(until - now));
  }
}

int UartIndex(std::uint16_t port) {
  for (int i = 0; i < kComPorts; ++i) {
    if (port >= kUartBases[i] && port < kUartBases[i] + 8) return i;
  }
  return -1;
}

}  // namespace

std::uint8_t PortIn(std::uint16_t port) {
  Machine& m = M();
  std::uint8_t value = 0xFF;  // nothing answers on an unused port
  int index = UartIndex(port);
  if (index >= 0) {
    value = WiredUart(index).Read(port - kUartBases[index]);
  } else if (port == kMasterPort || port == kMasterPort + 1) {
    std::uint16_t requests = Requests();
    value = m.master.Read(port - kMasterPort, MasterRequests(requests, requests >> 8 ? 0 : -1));
  } else if (port == kSlavePort || port == kSlavePort + 1) {
    value = m.slave.Read(port - kSlavePort, static_cast<std::uint8_t>(Requests() >> 8));
  }
  DeliverInterrupts();
  return value;
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  Machine& m = M();
  int index = UartIndex(port);
  if (index >= 0) {
    Uart& uart = WiredUart(index);
    const std::uint16_t offset = static_cast<std::uint16_t>(port - kUartBases[index]);
    const std::uint8_t modem_control_was = uart.modem_control();
    uart.Write(offset, value);
    if (offset == Uart::kData && !(uart.line_control() & Uart::kLcrDlab)) uart.Service(GetClock().CoarseMonotonicMs());
    if (offset == Uart::kModemControl && (modem_control_was & Uart::kMcrOut2) &&
        !(uart.modem_control() & Uart::kMcrOut2)) {
      Drain(index, kDrainMs);  // the process may end right after the driver lets go
    }
    // Only the transmitter, a FIFO reset and a change of the modem lines touch what is pending
    // (the driver writes the same modem control before every byte).
    if (offset == Uart::kData || offset == Uart::kInterruptId || uart.modem_control() != modem_control_was) {
      UpdateWatches(index);
    }
  } else if (port == kMasterPort || port == kMasterPort + 1) {
    m.master.Write(port - kMasterPort, value);
  } else if (port == kSlavePort || port == kSlavePort + 1) {
    m.slave.Write(port - kSlavePort, value);
  }
  DeliverInterrupts();
}

std::size_t PortOutRun(std::uint16_t port, const std::uint8_t* bytes, std::size_t count) {
  const int index = UartIndex(port);
  Uart* uart = index >= 0 && port - kUartBases[index] == Uart::kData ? &WiredUart(index) : nullptr;
  if (uart == nullptr || (uart->line_control() & Uart::kLcrDlab)) {
    for (std::size_t i = 0; i < count; ++i) PortOut(port, bytes[i]);
    return count;
  }
  const std::size_t written = uart->WriteTransmitRun(bytes, count);
  if (written > 0) {
    uart->Service(GetClock().CoarseMonotonicMs());
    UpdateWatches(index);
  }
  DeliverInterrupts();
  return written;
}

InterruptHandler GetInterruptVector(std::uint8_t vector) { return M().vectors[vector]; }

void SetInterruptVector(std::uint8_t vector, InterruptHandler handler) {
  M().vectors[vector] = handler;
}

void DisableInterrupts() { M().interrupt_flag = false; }

void EnableInterrupts() {
  M().interrupt_flag = true;
  DeliverInterrupts();
}

bool InterruptsEnabled() { return M().interrupt_flag; }

void ServiceSerialPorts() {
  Machine& m = M();
  std::uint64_t now_ms = GetClock().CoarseMonotonicMs();
  for (int i = 0; i < kComPorts; ++i) {
    if (!m.wired(i)) continue;
    const int in_fd = m.uarts[i].wire() != nullptr ? m.uarts[i].wire()->InputFd() : -1;
    m.uarts[i].Service(now_ms, in_fd >= 0 && TakeNoInputSinceWake(in_fd));
    UpdateWatches(i);
  }
  DeliverInterrupts();
}

void SetQueuedOutputSender(QueuedOutputSender send) {
  if (send != nullptr) ServeLinesFromNowOn();
  queued_output_sender = send;
}

bool SendSerialOutput() {
  // Writing the queue serves the UARTs, which may take in a caller's bytes.
  const std::uint64_t taken_before = BytesTakenFromWires();
  SendQueuedOutput();
  Machine& m = M();
  bool line_ended = false;
  for (int i = 0; i < kComPorts; ++i) {
    if (!m.wired(i) || !m.uarts[i].OutputPending()) continue;
    m.uarts[i].SendPending();
    if (UpdateWatches(i)) line_ended = true;
  }
  return line_ended || BytesTakenFromWires() != taken_before;
}

bool SerialCarrierNeedsAsking() {
  Machine& m = M();
  for (int i = 0; i < kComPorts; ++i) {
    if (m.wired(i) && m.uarts[i].wire() != nullptr && !m.uarts[i].wire()->CarrierDropWakes()) return true;
  }
  return false;
}

void FlushSerialOutput() {
  SendQueuedOutput();
  Machine& m = M();
  for (int i = 0; i < kComPorts; ++i) {
    if (m.wired(i)) Drain(i, kDrainMs);
  }
}

Uart& ComUart(int port_number) { return M().uarts[port_number - 1]; }
Pic& MasterPic() { return M().master; }
Pic& SlavePic() { return M().slave; }

void InstallWireSource(WireSource* source) {
  Machine& m = M();
  for (int i = 0; i < 4; ++i) {
    m.uarts[i].Reset(nullptr);
    UpdateWatches(i);  // the old wires' descriptors are no longer watched
  }
  const bool exit_flush_registered = m.exit_flush_registered;
  m = Machine{};
  m.exit_flush_registered = exit_flush_registered;
  if (source == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    SerialWire* wire = source->WireFor(i + 1);
    Wire(i, wire != nullptr ? wire : &g_no_line, ConfiguredIrq(i));
  }
}

}  // namespace platform
