// An 8259 programmable interrupt controller: the mask register (OCW1) at base + 1, end of
// interrupt (OCW2) and the IRR / ISR read select (OCW3) at base + 0, and the initialisation
// words that set its vector base. The lines' request levels come from the devices each time.
#pragma once

#include <cstdint>

namespace platform {

class Pic {
 public:
  // As after Reset, but with `mask` (what the BIOS left) in the mask register.
  constexpr explicit Pic(std::uint8_t vector_base, std::uint8_t mask = 0xFF)
      : start_vector_base_(vector_base), vector_base_(vector_base), mask_(mask) {}

  void Reset();

  // `requests`: bit n set while line n asks for an interrupt (the IRR as it reads).
  std::uint8_t Read(int offset, std::uint8_t requests) const;
  void Write(int offset, std::uint8_t value);

  // The highest-priority line (0 first) that is requested, not masked and not held back by an
  // interrupt in service at the same or a higher priority; -1 when none.
  int Deliverable(std::uint8_t requests) const;
  // The CPU took the interrupt of `line`: it is in service until an end of interrupt.
  void Acknowledge(int line) { in_service_ |= static_cast<std::uint8_t>(1u << line); }

  std::uint8_t mask() const { return mask_; }
  std::uint8_t in_service() const { return in_service_; }
  std::uint8_t vector_base() const { return vector_base_; }
  int end_of_interrupts() const { return end_of_interrupts_; }

 private:
  std::uint8_t start_vector_base_;
  std::uint8_t vector_base_ = 0;
  std::uint8_t mask_ = 0xFF;
  std::uint8_t in_service_ = 0;
  bool read_in_service_ = false;
  int next_icw_ = 0;  // the initialisation word expected next at base + 1 (2-4), 0 for none
  bool expect_icw4_ = false;
  bool single_ = false;
  int end_of_interrupts_ = 0;
};

}  // namespace platform
