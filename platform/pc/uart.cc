#include "platform/pc/uart.h"

#include <cstring>

namespace platform {

namespace {

constexpr std::uint8_t kFcrEnable = 0x01;
constexpr std::uint8_t kFcrResetReceive = 0x02;
constexpr std::uint8_t kFcrResetTransmit = 0x04;
constexpr std::uint8_t kFcrTriggerMask = 0xC0;
constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrThrEmpty = 0x20;
constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDsr = 0x20;
constexpr std::uint8_t kMsrDcd = 0x80;
constexpr std::uint8_t kIirNone = 0x01;
constexpr std::uint8_t kIirReceivedData = 0x04;
constexpr std::uint8_t kIirCharacterTimeout = 0x0C;
constexpr std::uint8_t kIirFifoEnabled = 0xC0;

// Receive FIFO trigger levels by FCR bits 6-7.
constexpr std::size_t kTriggerLevels[4] = {1, 4, 8, 14};

}  // namespace

void Uart::Reset(SerialWire* wire) {
  wire_ = wire;
  divisor_ = 12;
  ier_ = fcr_ = lcr_ = mcr_ = scratch_ = msr_last_ = 0;
  rx_head_ = rx_count_ = 0;
  rx_quiet_ = false;
  bytes_taken_ = 0;
  out_begin_ = out_end_ = 0;
  out_since_ms_ = 0;
  wrote_since_service_ = false;
  last_read_ms_ = last_service_ms_ = 0;
}

bool Uart::ReceivedDataPending() const {
  if (rx_count_ == 0) return false;
  if (!(fcr_ & kFcrEnable)) return true;
  return rx_count_ >= kTriggerLevels[fcr_ >> 6] || rx_quiet_;
}

std::uint8_t Uart::InterruptId() const {
  std::uint8_t fifo_bits = (fcr_ & kFcrEnable) ? kIirFifoEnabled : 0;
  if (!(ier_ & kIerReceivedData) || !ReceivedDataPending()) return fifo_bits | kIirNone;
  bool below_trigger = (fcr_ & kFcrEnable) && rx_count_ < kTriggerLevels[fcr_ >> 6];
  return fifo_bits | (below_trigger ? kIirCharacterTimeout : kIirReceivedData);
}

std::uint8_t Uart::Read(int offset) {
  bool dlab = lcr_ & kLcrDlab;
  switch (offset) {
    case kData:
      return dlab ? static_cast<std::uint8_t>(divisor_ & 0xFF) : ReadReceiveBuffer();
    case kInterruptEnable:
      return dlab ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case kInterruptId:
      return InterruptId();
    case kLineControl:
      return lcr_;
    case kModemControl:
      return mcr_;
    case kLineStatus: {
      std::size_t pending = out_end_ - out_begin_;
      std::uint8_t lsr = 0;
      if (rx_count_ > 0) lsr |= kLsrDataReady;
      if (pending < kTransmitSize) lsr |= kLsrThrEmpty;
      if (pending == 0) lsr |= kLsrTransmitterEmpty;
      return lsr;
    }
    case kModemStatus: {
      std::uint8_t lines = 0;
      if (wire_ != nullptr) {
        if (wire_->ClearToSend()) lines |= kMsrCts;
        if (wire_->Carrier()) lines |= kMsrDcd | kMsrDsr;
      }
      std::uint8_t changed = static_cast<std::uint8_t>((lines ^ msr_last_) >> 4);
      std::uint8_t deltas = changed & 0x0B;                                // dCTS, dDSR, dDCD
      if ((msr_last_ & 0x40) && !(lines & 0x40)) deltas |= 0x04;         // trailing edge of RI
      msr_last_ = lines;
      return lines | deltas;
    }
    case kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart::Write(int offset, std::uint8_t value) {
  bool dlab = lcr_ & kLcrDlab;
  switch (offset) {
    case kData:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        if (wire_ != nullptr) wire_->SetDivisor(divisor_);
      } else {
        WriteTransmitHolding(value);
      }
      break;
    case kInterruptEnable:
      if (dlab) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        if (wire_ != nullptr) wire_->SetDivisor(divisor_);
      } else {
        ier_ = value & 0x0F;
      }
      break;
    case kInterruptId:  // FIFO control
      if (value & kFcrResetReceive) rx_head_ = rx_count_ = 0;
      if (value & kFcrResetTransmit) out_begin_ = out_end_ = 0;
      fcr_ = (value & kFcrEnable) ? static_cast<std::uint8_t>(value & (kFcrEnable | kFcrTriggerMask)) : 0;
      break;
    case kLineControl:
      if ((value & ~kLcrDlab) != (lcr_ & ~kLcrDlab) && wire_ != nullptr) {
        wire_->SetLineControl(value & ~kLcrDlab);
      }
      lcr_ = value;
      break;
    case kModemControl: {
      std::uint8_t old = mcr_;
      mcr_ = value & 0x1F;
      if (((old ^ mcr_) & (kMcrDtr | kMcrRts)) && wire_ != nullptr) {
        wire_->SetModemControl(mcr_ & kMcrDtr, mcr_ & kMcrRts);
      }
      // The driver disconnects the port: what it sent still goes out, as the UART's transmitter
      // would finish on its own (what the line cannot take at once, see FlushSerialOutput).
      if ((old & kMcrOut2) && !(mcr_ & kMcrOut2)) SendPending();
      break;
    }
    case kScratch:
      scratch_ = value;
      break;
    default:  // line and modem status are read-only
      break;
  }
}

std::uint8_t Uart::ReadReceiveBuffer() {
  if (rx_count_ == 0) return 0;
  std::uint8_t b = rx_[rx_head_];
  rx_head_ = (rx_head_ + 1) % kReceiveSize;
  --rx_count_;
  return b;
}

void Uart::WriteTransmitHolding(std::uint8_t value) {
  if (out_end_ == kTransmitSize) Flush();
  if (out_end_ == kTransmitSize) return;  // THR was not empty: the byte is overwritten and lost
  if (out_end_ == out_begin_) out_since_ms_ = last_service_ms_;
  out_[out_end_++] = value;
  wrote_since_service_ = true;
  if (out_end_ == kTransmitSize) Flush();
}

// What WriteTransmitHolding does byte by byte, a stretch at a time: the bytes up to the end of
// the buffer go in at once, and a full buffer is handed to the wire before the next stretch.
std::size_t Uart::WriteTransmitRun(const std::uint8_t* bytes, std::size_t count) {
  std::size_t written = 0;
  while (written < count && out_end_ - out_begin_ < kTransmitSize) {
    if (out_end_ == kTransmitSize) Flush();  // room only at the front: moved there
    if (out_end_ == out_begin_) out_since_ms_ = last_service_ms_;
    const std::size_t room = kTransmitSize - out_end_;
    const std::size_t take = count - written < room ? count - written : room;
    std::memcpy(out_ + out_end_, bytes + written, take);
    out_end_ += take;
    written += take;
    wrote_since_service_ = true;
    if (out_end_ == kTransmitSize) Flush();
  }
  return written;
}

void Uart::Flush() {
  if (wire_ == nullptr) {
    out_begin_ = out_end_ = 0;
    return;
  }
  if (out_begin_ < out_end_) out_begin_ += wire_->Write(out_ + out_begin_, out_end_ - out_begin_);
  if (out_begin_ == out_end_) {
    out_begin_ = out_end_ = 0;
  } else if (out_end_ == kTransmitSize && out_begin_ > 0) {
    std::size_t left = out_end_ - out_begin_;
    for (std::size_t i = 0; i < left; ++i) out_[i] = out_[out_begin_ + i];
    out_begin_ = 0;
    out_end_ = left;
  }
}

void Uart::Refill() {
  if (wire_ == nullptr) return;
  rx_head_ = 0;
  rx_count_ = wire_->Read(rx_, kReceiveSize);
  rx_quiet_ = rx_count_ < kReceiveSize;
  bytes_taken_ += rx_count_;
}

// A service point with no byte written since the previous one is a waiting point of the
// program: output goes out at once and the wire is read, unless the wait's poll has just found
// it with nothing to read. In a run of writes (the port model serves the UART at each byte or
// string written, platform/pc/io_ports.h) the wire is touched at most once per millisecond step of
// `now_ms` (the coarse clock's, a few milliseconds), or when half the output buffer is used, so
// no byte costs a system call; and it is not read in a step in which a look at the line (the
// carrier's check, before each run) has found nothing to read.
void Uart::Service(std::uint64_t now_ms, bool line_quiet) {
  bool idle = !wrote_since_service_;
  wrote_since_service_ = false;
  if (OutputPending() &&
      (idle || now_ms - out_since_ms_ >= 1 || out_end_ - out_begin_ >= kTransmitSize / 2)) {
    Flush();
  }
  if (rx_count_ == 0 && (idle || now_ms - last_read_ms_ >= 1)) {
    const bool nothing_there = idle ? line_quiet : wire_ != nullptr && wire_->NothingToReadAt(now_ms);
    if (!nothing_there) Refill();
    last_read_ms_ = now_ms;
  } else if (rx_count_ > 0) {
    rx_quiet_ = true;  // no byte came since: the FIFO's character time-out
  }
  last_service_ms_ = now_ms;
}

bool Uart::SendPending() {
  Flush();
  if (wire_ != nullptr && out_begin_ == out_end_) wire_->SendHeld();
  return !OutputPending();
}

}  // namespace platform
