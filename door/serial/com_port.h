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
void ComSendBytes(const std::uint8_t* bytes, std::size_t count);
bool ComCarrier();
bool ComIsOpen();
