#include "platform/local/keyboard.h"

#include "platform/time/wait_point.h"

namespace platform {

namespace {

constexpr int kIdleWaitMs = 1000;

// No local keyboard: no key ever comes. A read waits until the program is ended (the door's
// time limits, a hang-up or a signal).
class HeadlessKeyboard : public Keyboard {
 public:
  bool KeyPressed() override { return false; }
  std::uint8_t ReadKey() override {
    for (;;) WaitForEvent(kIdleWaitMs);
  }
};

HeadlessKeyboard headless_keyboard;
Keyboard* installed_keyboard = &headless_keyboard;

int MsUntilInstalledKey() { return installed_keyboard->MsUntilKey(); }

}  // namespace

Keyboard& GetKeyboard() { return *installed_keyboard; }

void InstallKeyboard(Keyboard* keyboard) {
  ServeKeyboardAtWaitPoint(MsUntilInstalledKey);
  installed_keyboard = keyboard != nullptr ? keyboard : &headless_keyboard;
}

}  // namespace platform
