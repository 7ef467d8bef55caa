// A door test with COM1 on a LoopbackWire: a clean machine (UARTs, interrupt controllers,
// vectors) and the driver closed. The wait point serves the hardware around the fake sleeps,
// as it does in the program.
#pragma once

#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/loopback_wire.h"

namespace testing_support {

class SerialTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Service points until the wire has handed over everything fed to it.
  void DeliverFed();
  // Everything sent so far, once the UART has passed it to the wire.
  std::string Sent();
  // Opens COM1 the way start-up does, in remote mode at `speed`.
  void OpenRemote(std::int32_t speed = 38400);

  LoopbackWire wire;
  FakeWiring wiring;
};

}  // namespace testing_support
