// The PC's I/O port space and interrupt system as the serial driver programs them: the UARTs of
// COM1-COM4 at 3F8h, 2F8h, 3E8h and 2E8h, the first 8259 at 20h/21h and the second at A0h/A1h
// (cascaded on line 2), a table of 256 interrupt vectors and the interrupt flag.
//
// Interrupts are delivered on the program's one thread at these points: PortIn, PortOut,
// EnableInterrupts and the wait point (platform/time/wait_point.h). A byte written to a UART's
// transmitter also serves that UART (Uart::Service, at the clock's coarse time), so that while
// the program writes, output leaves and the caller's bytes (an XOFF) come in every few
// milliseconds, as on a UART that runs on its own. A UART's line n raises vector
// base + n of its controller (08h-0Fh, 70h-77h) when its interrupt enable, OUT2, the controller's
// mask (and for lines 8-15 the cascade line) and the interrupt flag all allow it, and the line
// is not already in service; it stays in service until an end of interrupt. While a handler
// runs the interrupt flag is clear, as on the processor.
//
// Each UART's wire is opened at the first access to its ports (platform/line/serial_wire.h). The IRQ
// line a UART is wired to is 4 for COM1/COM3 and 3 for COM2/COM4, or QUIZLORD_COMn_IRQ.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/serial_wire.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

namespace platform {

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);
// A string output to one port (OUTSB repeated) as far as the device takes it now: to a UART's
// transmitter, bytes go while its line status shows room, and the UART is served once, after
// the run, instead of at each byte. Other ports take every byte as PortOut would. Returns the
// bytes written.
std::size_t PortOutRun(std::uint16_t port, const std::uint8_t* bytes, std::size_t count);

using InterruptHandler = void (*)();
InterruptHandler GetInterruptVector(std::uint8_t vector);
void SetInterruptVector(std::uint8_t vector, InterruptHandler handler);

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

// Output a driver holds back before writing it to a UART (the serial driver's queue of a screen's
// pieces): `send` writes it to the ports. SendSerialOutput and FlushSerialOutput call it first,
// so that nothing stays held at a wait, before a program runs or at the process's end. nullptr:
// none.
using QueuedOutputSender = void (*)();
void SetQueuedOutputSender(QueuedOutputSender send);

// The serial lines' part of the wait point (these three register with it when a UART is first
// wired or a driver first queues output), after a sleep: moves bytes between the UARTs and
// their wires (a line the sleep's poll found quiet is not read) and delivers the interrupts that
// follow.
void ServiceSerialPorts();
// Hands a driver's queued output to the UARTs, then every UART's collected output and its wire's
// held bytes to the line, without waiting. True when a line was found ended (its descriptor given
// up), or bytes were taken in from a line, while doing so: no descriptor reports either now.
bool SendSerialOutput();
// True when a wired line's carrier drop is only seen by asking its modem lines.
bool SerialCarrierNeedsAsking();
// Hands every UART's collected output to its wire, waiting for the line at most two seconds.
// Also run at process exit, and when the driver drops OUT2 with output left.
void FlushSerialOutput();

// The devices, for tests to observe.
Uart& ComUart(int port_number);  // 1-4
Pic& MasterPic();
Pic& SlavePic();

// Where the UARTs' wires come from. Without a source, each is the line configured for its port
// (platform/line/serial_wire.h), opened at the first access to its ports; a test installs one
// that gives its own wires.
class WireSource {
 public:
  virtual ~WireSource() = default;
  // COM `port_number`'s wire (1-4); nullptr: no line (no carrier, every byte dropped).
  virtual SerialWire* WireFor(int port_number) = 0;
};

// Starts the machine afresh, as at power-on: the UARTs reset, the controllers' masks as the BIOS
// leaves them, no vectors, the interrupt flag set. With a `source` every UART is wired at once to
// the wire it gives; with nullptr each gets its configured line again at the next access to its
// ports. The old wires are no longer touched.
void InstallWireSource(WireSource* source);

}  // namespace platform
