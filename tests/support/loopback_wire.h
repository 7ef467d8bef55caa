// A caller's line in memory for tests of the UART and the serial driver: bytes fed by the test
// arrive as the caller's keys, bytes sent are recorded, the modem lines are set by hand, and
// the line can stall (take no more output) to imitate a caller who stops reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>

#include "platform/line/serial_wire.h"

namespace testing_support {

class LoopbackWire : public platform::SerialWire {
 public:
  // The caller sends these bytes.
  void Feed(std::string_view bytes);
  std::size_t unread() const { return incoming_.size(); }
  // Everything that reached the caller so far, then forgotten.
  std::string TakeSent();
  const std::string& sent() const { return sent_; }

  std::size_t Read(std::uint8_t* bytes, std::size_t max) override;
  std::size_t Write(const std::uint8_t* bytes, std::size_t count) override;
  bool Carrier() override { return carrier; }
  bool ClearToSend() override { return cts; }
  void SetModemControl(bool dtr_on, bool rts_on) override {
    dtr = dtr_on;
    rts = rts_on;
  }
  void SetDivisor(std::uint16_t value) override { divisor = value; }
  void SetLineControl(std::uint8_t value) override { line_control = value; }
  int InputFd() const override { return -1; }
  int OutputFd() const override { return -1; }
  // No descriptor wakes a wait for this line: like a modem's, its carrier must be asked.
  bool CarrierDropWakes() const override { return false; }

  bool carrier = true;
  bool cts = true;
  bool dtr = false;
  bool rts = false;
  std::uint16_t divisor = 0;
  std::uint8_t line_control = 0;
  // Bytes the line still takes before it stalls.
  std::size_t room = std::numeric_limits<std::size_t>::max();
  int writes = 0;  // Write calls that handed over at least one byte
  int reads = 0;   // Read calls

 private:
  std::deque<std::uint8_t> incoming_;
  std::string sent_;
};

}  // namespace testing_support
