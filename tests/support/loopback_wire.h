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
#include "platform/pc/io_ports.h"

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

// The machine's COM ports on the test's wires while it lives: installed as the wire source, so
// the machine starts afresh; a port given no wire has no line. Afterwards each port gets its
// configured line again.
class FakeWiring : public platform::WireSource {
 public:
  explicit FakeWiring(platform::SerialWire* com1 = nullptr);
  ~FakeWiring() override;
  FakeWiring(const FakeWiring&) = delete;
  FakeWiring& operator=(const FakeWiring&) = delete;

  // COM `port_number` on `wire` (nullptr: no line), the other ports on theirs; the machine starts
  // afresh.
  void Plug(int port_number, platform::SerialWire* wire);
  // COM `port_number` on `wire` and the other ports on no line; the machine starts afresh.
  void PlugOnly(int port_number, platform::SerialWire* wire);

  platform::SerialWire* WireFor(int port_number) override { return wires_[port_number - 1]; }

 private:
  platform::SerialWire* wires_[4] = {};
};

}  // namespace testing_support
