#include "platform/keyboard.h"

#include "platform/clock.h"
#include "platform/exit.h"

namespace platform {

namespace {

constexpr int kIdleWaitMs = 1000;

// No local keyboard: no key ever comes. A read waits until the program is ended (the door's
// time limits, a hang-up or a signal).
class HeadlessKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override {
    for (;;) {
      CheckSignals();
      GetClock().WaitForInput(kIdleWaitMs);
    }
  }
};

HeadlessKeyboard headless_keyboard;
Keyboard* installed_keyboard = &headless_keyboard;

}  // namespace

Keyboard& GetKeyboard() { return *installed_keyboard; }

void InstallKeyboard(Keyboard* keyboard) {
  installed_keyboard = keyboard != nullptr ? keyboard : &headless_keyboard;
}

}  // namespace platform
