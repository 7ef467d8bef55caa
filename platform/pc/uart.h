// An 8250/16550 UART at the register level: receive buffer / transmit holding (divisor low byte
// under DLAB), interrupt enable (divisor high byte under DLAB), interrupt identification / FIFO
// control, line control, modem control, line status, modem status and scratch. Bytes come from
// and go to a SerialWire; the UART never reads the wire faster than its receive side is emptied,
// so a flood waits in the kernel instead of overrunning here, and transmitted bytes are
// collected and handed to the wire in batches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/serial_wire.h"

namespace platform {

class Uart {
 public:
  static constexpr std::size_t kReceiveSize = 128;
  static constexpr std::size_t kTransmitSize = 4096;

  // Register offsets from the port base.
  static constexpr int kData = 0;
  static constexpr int kInterruptEnable = 1;
  static constexpr int kInterruptId = 2;  // read; FIFO control on write
  static constexpr int kLineControl = 3;
  static constexpr int kModemControl = 4;
  static constexpr int kLineStatus = 5;
  static constexpr int kModemStatus = 6;
  static constexpr int kScratch = 7;

  static constexpr std::uint8_t kIerReceivedData = 0x01;
  static constexpr std::uint8_t kLcrDlab = 0x80;
  static constexpr std::uint8_t kMcrOut2 = 0x08;

  constexpr explicit Uart(int irq) : irq_(irq) {}

  // Back to the power-on state, on `wire` (nullptr: no line).
  void Reset(SerialWire* wire);
  SerialWire* wire() const { return wire_; }

  std::uint8_t Read(int offset);
  void Write(int offset, std::uint8_t value);
  // Bytes written to the transmitter one after another while the line status shows room, as a
  // string output does (DLAB clear); returns how many were taken.
  std::size_t WriteTransmitRun(const std::uint8_t* bytes, std::size_t count);

  // The UART's interrupt output as the PIC sees it: an enabled interrupt is pending and OUT2
  // connects the output to the interrupt line. Asked at every port access, so the common answer
  // (nothing received) comes first and inline.
  bool InterruptRequest() const {
    return rx_count_ != 0 && (mcr_ & kMcrOut2) && (ier_ & kIerReceivedData) && ReceivedDataPending();
  }
  int irq() const { return irq_; }
  void set_irq(int irq) { irq_ = irq; }

  // At the platform's service points: hands collected output to the wire and takes received
  // bytes from it when the receive side is empty. `now_ms` is the clock's coarse monotonic time.
  // `line_quiet`: the wait point's poll has just found the line with nothing to read, so it is
  // not read now.
  void Service(std::uint64_t now_ms, bool line_quiet = false);
  // Hands collected output and the wire's held bytes to the line as far as it takes them now,
  // without waiting; true when nothing is left.
  bool SendPending();
  // Output collected here or held by the wire's layers that the line has not taken yet.
  bool OutputPending() const { return out_end_ != out_begin_ || (wire_ != nullptr && wire_->Holding()); }

  // Observers for tests.
  std::uint16_t divisor() const { return divisor_; }
  std::uint8_t line_control() const { return lcr_; }
  std::uint8_t modem_control() const { return mcr_; }
  std::uint8_t interrupt_enable() const { return ier_; }
  std::uint8_t fifo_control() const { return fcr_; }
  std::size_t received_count() const { return rx_count_; }
  // Bytes taken from the wire since the reset.
  std::uint64_t bytes_taken() const { return bytes_taken_; }

 private:
  bool ReceivedDataPending() const;
  std::uint8_t InterruptId() const;
  std::uint8_t ReadReceiveBuffer();
  void WriteTransmitHolding(std::uint8_t value);
  void Flush();
  void Refill();

  int irq_;
  SerialWire* wire_ = nullptr;

  std::uint16_t divisor_ = 12;
  std::uint8_t ier_ = 0;
  std::uint8_t fcr_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scratch_ = 0;
  std::uint8_t msr_last_ = 0;  // the line bits (4-7) at the last MSR read, for the delta bits

  std::uint8_t rx_[kReceiveSize] = {};
  std::size_t rx_head_ = 0;
  std::size_t rx_count_ = 0;
  bool rx_quiet_ = false;  // the wire had nothing more: the FIFO's character time-out
  std::uint64_t bytes_taken_ = 0;

  std::uint8_t out_[kTransmitSize] = {};
  std::size_t out_begin_ = 0;
  std::size_t out_end_ = 0;
  std::uint64_t out_since_ms_ = 0;  // when the oldest collected byte was written
  bool wrote_since_service_ = false;
  std::uint64_t last_read_ms_ = 0;
  std::uint64_t last_service_ms_ = 0;
};

}  // namespace platform
