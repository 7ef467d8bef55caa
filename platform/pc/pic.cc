/*
 * Keeps the controller's register state and decides which line may interrupt next. Write tells
 * initialisation words, OCW3 and end-of-interrupt commands apart by offset and marker bits, with
 * next_icw_ remembering how far an initialisation has come. Deliverable only picks a line; the bit
 * that holds back further interrupts is set by Acknowledge and cleared by an end of interrupt
 * here.
 */
#include "platform/pc/pic.h"

namespace platform {

namespace {
constexpr std::uint8_t kIcw1 = 0x10;       // bit 4 at base + 0 starts initialisation
constexpr std::uint8_t kOcw3 = 0x08;       // bit 3 at base + 0 (bit 4 clear) is OCW3
constexpr std::uint8_t kEoiMask = 0xE0;
constexpr std::uint8_t kNonSpecificEoi = 0x20;
constexpr std::uint8_t kSpecificEoi = 0x60;
}  // namespace

// single_ and expect_icw4_ need no reset: they are read only after an ICW1 has set both.
void Pic::Reset() {
  vector_base_ = start_vector_base_;
  mask_ = 0xFF;
  in_service_ = 0;
  read_in_service_ = false;
  next_icw_ = 0;
  end_of_interrupts_ = 0;
}

std::uint8_t Pic::Read(int offset, std::uint8_t requests) const {
  if (offset == 1) return mask_;
  return read_in_service_ ? in_service_ : requests;
}

void Pic::Write(int offset, std::uint8_t value) {
  if (offset == 1) {
    // ICW2 (vector base), then ICW3 when cascaded, then ICW4 when ICW1 asked for it.
    switch (next_icw_) {
      case 0:
        mask_ = value;
        break;
      case 2:
        vector_base_ = value & 0xF8;
        // ICW1 0x11 leads through steps 2, 3, 4 and back to 0; 0x13 (single) skips 3. Until 0 is
        // reached, a write here is not taken as a mask.
        next_icw_ = !single_ ? 3 : (expect_icw4_ ? 4 : 0);
        break;
      case 3:
        next_icw_ = expect_icw4_ ? 4 : 0;
        break;
      default:
        next_icw_ = 0;
        break;
    }
    return;
  }
  // Tested before OCW3, since an ICW1 may have bit 3 set as well.
  if (value & kIcw1) {
    single_ = value & 0x02;
    expect_icw4_ = value & 0x01;
    next_icw_ = 2;
    mask_ = 0;
    in_service_ = 0;
    read_in_service_ = false;
    return;
  }
  if (value & kOcw3) {
    // Bit 0 counts only with bit 1 set: 0x0B selects the in-service register, 0x0A the requests,
    // and otherwise the selection stays.
    if (value & 0x02) read_in_service_ = value & 0x01;
    return;
  }
  std::uint8_t command = value & kEoiMask;
  if (command == kNonSpecificEoi) {
    for (int line = 0; line < 8; ++line) {
      if (in_service_ & (1u << line)) {
        in_service_ = static_cast<std::uint8_t>(in_service_ & ~(1u << line));
        break;
      }
    }
    ++end_of_interrupts_;
  } else if (command == kSpecificEoi) {
    in_service_ = static_cast<std::uint8_t>(in_service_ & ~(1u << (value & 0x07)));
    ++end_of_interrupts_;
  }
}

int Pic::Deliverable(std::uint8_t requests) const {
  for (int line = 0; line < 8; ++line) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << line);
    if (in_service_ & bit) return -1;  // this and every lower priority wait for its EOI
    if ((requests & bit) && !(mask_ & bit)) return line;
  }
  return -1;
}

}  // namespace platform
