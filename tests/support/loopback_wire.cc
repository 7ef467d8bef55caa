/*
 * Implements an in-memory serial line and the wire source that puts such lines on the machine's
 * COM ports: Feed queues what Read hands out, and Write records what TakeSent returns.
 */
#include "tests/support/loopback_wire.h"

#include <algorithm>

namespace testing_support {

void LoopbackWire::Feed(std::string_view bytes) {
  for (char c : bytes) incoming_.push_back(static_cast<std::uint8_t>(c));
}

std::string LoopbackWire::TakeSent() {
  std::string taken;
  taken.swap(sent_);
  return taken;
}

std::size_t LoopbackWire::Read(std::uint8_t* bytes, std::size_t max) {
  ++reads;
  std::size_t count = std::min(max, incoming_.size());
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = incoming_.front();
    incoming_.pop_front();
  }
  return count;
}

std::size_t LoopbackWire::Write(const std::uint8_t* bytes, std::size_t count) {
  std::size_t taken = std::min(count, room);
  // The maximum value stands for no limit and is not counted down. With room at 3, a write of 5
  // takes 3 bytes, and later writes return 0 until the test raises room.
  if (room != std::numeric_limits<std::size_t>::max()) room -= taken;
  sent_.append(reinterpret_cast<const char*>(bytes), taken);
  if (taken > 0) ++writes;
  return taken;
}

FakeWiring::FakeWiring(platform::SerialWire* com1) {
  wires_[0] = com1;
  platform::InstallWireSource(this);
}

FakeWiring::~FakeWiring() { platform::InstallWireSource(nullptr); }

void FakeWiring::Plug(int port_number, platform::SerialWire* wire) {
  wires_[port_number - 1] = wire;
  platform::InstallWireSource(this);
}

void FakeWiring::PlugOnly(int port_number, platform::SerialWire* wire) {
  for (platform::SerialWire*& each : wires_) each = nullptr;
  Plug(port_number, wire);
}

}  // namespace testing_support
