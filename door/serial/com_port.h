// The serial port driver: one 8250-family UART driven through its registers, an
// interrupt-driven receive side feeding a 1024-byte ring, polled sends with CTS and XON/XOFF.
#pragma once

#include <cstddef>
#include <cstdint>

void ComOpen(int port);  // 1-4; uses Door().NonstandardIrq
void ComClose();
void ComSetSpeed(std::int32_t speed);
void ComSetLine(int data_bits, int parity, int stop_bits);
void ComSetParams(std::int32_t speed, int data_bits, int parity, int stop_bits);
void ComSetFifo(int level);
bool ComCharReady();
std::int16_t ComReadChar();  // -1 when nothing was received
void ComSendChar(std::uint8_t ch);
// Sends in runs of up to 16 bytes (a transmit FIFO's load): CTS and a caller's XOFF are waited
// for before each run, room in the transmitter before each byte, all within one budget a run.
// Bytes queued before go first.
void ComSendBytes(const std::uint8_t* bytes, std::size_t count);
// Queues bytes for ComSendBytes, so that a screen's many small pieces (a colour, a position, a
// word) pass the handshake once per FIFO's load rather than once per piece. The queue is sent
// when it is full, before any other send, at ComClose, and whenever the program sends its
// pending output (every wait, a file operation, a program run, the exit: SendSerialOutput and
// FlushSerialOutput, platform/pc/io_ports.h). While the port is not open nothing is queued.
void ComQueueBytes(const std::uint8_t* bytes, std::size_t count);
// Sends what is queued now (nothing while it is being sent: a wait of that send comes back here).
void ComSendQueued();
bool ComCarrier();
bool ComIsOpen();
