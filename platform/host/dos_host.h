// The DOS calls with which a program finds out whether it runs under a multitasking host, and
// the calls that give a time slice back. On Linux none of the DOS hosts answers; Linux itself is
// the multitasking host, and giving the processor back means waiting for input.
#pragma once

#include <cstdint>

namespace platform {

struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;

  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
};

class DosHost {
 public:
  virtual ~DosHost() = default;
  virtual void Interrupt21(Registers& registers) = 0;  // DOS functions (30h version, 2Bh set date)
  virtual void Interrupt2F(Registers& registers) = 0;  // multiplex (1600h, 1680h)
  virtual void Interrupt15(Registers& registers) = 0;  // DESQview's calls
  // HLT followed by the idle signature bytes 35h CAh, with AX and DX as given.
  virtual void HaltIdle(Registers& registers) = 0;
  // True when the program runs under a multitasking operating system of its own (Linux).
  virtual bool HostMultitasks() = 0;
  // Gives the processor back until input may have arrived, or at most `max_ms`.
  virtual void GiveUpTimeSlice(int max_ms) = 0;
};

DosHost& GetDosHost();
void InstallDosHost(DosHost* host);  // nullptr puts the real one back

}  // namespace platform
