// The sysop's local keyboard in the PC convention: an ordinary key is its byte; an extended key
// is 0 followed by its scan code (F6 40h, F7 41h, F9 43h, F10 44h, Home 47h, Alt-D 20h).
#pragma once

#include <cstdint>

namespace platform {

namespace scan {
constexpr std::uint8_t kAltD = 0x20;
constexpr std::uint8_t kF1 = 0x3B;
constexpr std::uint8_t kF2 = 0x3C;
constexpr std::uint8_t kF3 = 0x3D;
constexpr std::uint8_t kF4 = 0x3E;
constexpr std::uint8_t kF5 = 0x3F;
constexpr std::uint8_t kF6 = 0x40;
constexpr std::uint8_t kF7 = 0x41;
constexpr std::uint8_t kF8 = 0x42;
constexpr std::uint8_t kF9 = 0x43;
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPageUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPageDown = 0x51;
constexpr std::uint8_t kInsert = 0x52;
constexpr std::uint8_t kDelete = 0x53;
}  // namespace scan

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key (or the scan code of an extended key) is waiting. Never blocks.
  virtual bool KeyPressed() = 0;
  // The next key byte; waits (giving the processor back) when none is waiting.
  virtual std::uint8_t ReadKey() = 0;
  // Milliseconds until a key becomes ready with no more input (a lone ESC taken as itself once
  // its escape time is over); -1 when nothing is on its way. The wait point wakes by then.
  virtual int MsUntilKey() { return -1; }
};

Keyboard& GetKeyboard();
void InstallKeyboard(Keyboard* keyboard);  // nullptr: headless, no key ever comes

}  // namespace platform
