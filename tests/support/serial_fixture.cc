/*
 * Puts COM1 on an in-memory wire for each test and opens, pumps and drains the driver on it.
 */
#include "tests/support/serial_fixture.h"

#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/pc/io_ports.h"
#include "platform/time/wait_point.h"

namespace testing_support {

void SerialTest::SetUp() {
  DoorTest::SetUp();
  ComClose();
  wiring.PlugOnly(1, &wire);
}

void SerialTest::TearDown() {
  wire.carrier = true;
  ComClose();
  DoorTest::TearDown();
}

void SerialTest::DeliverFed() {
  // The limit of 1000 passes keeps a test from hanging when the receiver takes no more bytes.
  for (int i = 0; i < 1000 && wire.unread() > 0; ++i) platform::ServiceHardware();
  platform::ServiceHardware();
}

std::string SerialTest::Sent() {
  platform::FlushSerialOutput();
  return wire.TakeSent();
}

void SerialTest::OpenRemote(std::int32_t speed) {
  Door().BaudRate = speed;
  Door().ComPort = 1;
  ComOpen(1);
  ComSetParams(speed, 8, 0, 1);
}

}  // namespace testing_support
