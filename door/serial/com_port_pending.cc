// Until the serial driver is built no port is ever opened: the door runs locally.
#include "door/serial/com_port.h"
#include "door/serial/terminal_detect.h"
#include "door/session/door_session.h"

void ComOpen(int) {}
void ComClose() {}
void ComSetSpeed(std::int32_t) {}
void ComSetLine(int, int, int) {}
void ComSetParams(std::int32_t, int, int, int) {}
void ComSetFifo(int) {}
bool ComCharReady() { return false; }
std::int16_t ComReadChar() { return -1; }
void ComSendChar(std::uint8_t) {}
bool ComCarrier() { return true; }
bool ComIsOpen() { return false; }

std::int16_t DoorWaitChar(std::int16_t) { return -1; }
bool DoorDetectAnsi() { return Door().BaudRate == 0; }
bool DoorDetectRip() { return false; }
