#include "door/console/door_input.h"

#include "door/console/door_output.h"
#include "door/console/status_line.h"
#include "door/multitask/multitasker.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/session/door_time.h"
#include "door/sysop/door_chat.h"
#include "door/sysop/door_shell.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/keyboard.h"

namespace {

constexpr std::int32_t kIdlePeriodSeconds = 60;
constexpr int kIdlePeriodsAllowed = 3;

[[noreturn]] void EndSession(const char* message, bool pause) {
  DoorGotoXY(1, 23);
  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLn(message);
  if (pause) platform::GetClock().Delay(1000);
  platform::ProgramExit(0);
}

bool Remote() { return Door().BaudRate != 0; }

void CheckCarrier() {
  if (Remote() && !ComCarrier()) EndSession("Loss of Carrier Detected!  Returning to BBS!", false);
}

bool InputWaiting() {
  return platform::GetKeyboard().KeyPressed() || (Remote() && ComCharReady());
}

void WaitForInput() {
  std::int32_t reference = SecondsOfDayNow();
  std::int16_t idle_count = 0;
  while (!InputWaiting()) {
    // Tested on every pass, not only when the read begins: a caller who hangs up at a prompt
    // frees the node at once instead of holding it until the inactivity limit.
    CheckCarrier();
    if (SecondsBetween(reference, SecondsOfDayNow()) > kIdlePeriodSeconds) {
      DoorStatusLine(false);
      reference = SecondsOfDayNow();
      if (++idle_count >= kIdlePeriodsAllowed) EndSession("Keyboard input time has expired!", true);
    }
    if (DoorTimeLeft() < 1) EndSession("Sorry, your time has expired!", true);
    if (MultitaskerKind != 0) MultitaskerRelease();
  }
}

using SysopAction = void (*)();

struct SysopKey {
  std::uint8_t scan_code;
  SysopAction action;
};

void TakeFiveMinutes() {
  Door().MinutesAllowed = static_cast<std::int16_t>(Door().MinutesAllowed - 5);
  DoorStatusLine(false);
}

void GiveFiveMinutes() {
  Door().MinutesAllowed = static_cast<std::int16_t>(Door().MinutesAllowed + 5);
  DoorStatusLine(false);
}

void QuitDoor() { platform::ProgramExit(0); }

void StartChat() {
  if (!ChatActive) DoorChat();
}

void ToggleStatusHelp() {
  Door().StatusHelp = !Door().StatusHelp;
  DoorStatusLine(true);
}

constexpr SysopKey kSysopKeys[] = {
    {platform::scan::kAltD, DoorShell},      {platform::scan::kF6, TakeFiveMinutes},
    {platform::scan::kF7, GiveFiveMinutes},  {platform::scan::kF9, QuitDoor},
    {platform::scan::kF10, StartChat},       {platform::scan::kHome, ToggleStatusHelp},
};

}  // namespace

std::uint8_t DoorLocalKey() {
  platform::Keyboard& keyboard = platform::GetKeyboard();
  std::uint8_t key = keyboard.ReadKey();
  if (key != 0) return key;
  std::uint8_t scan_code = keyboard.ReadKey();
  for (const SysopKey& sysop_key : kSysopKeys) {
    if (sysop_key.scan_code == scan_code) {
      sysop_key.action();
      break;
    }
  }
  return 0;
}

std::uint8_t DoorReadKey() {
  for (;;) {
    DoorStatusLine(false);
    CheckCarrier();
    WaitForInput();
    if (platform::GetKeyboard().KeyPressed()) {
      std::uint8_t key = DoorLocalKey();
      if (key != 0) return key;
      continue;  // a sysop key: start over with a fresh idle count
    }
    return static_cast<std::uint8_t>(ComReadChar() & 0xFF);
  }
}

void DoorReadLine(String& line) {
  String buffer;
  for (;;) {
    std::uint8_t key = DoorReadKey();
    if (key == 8 || key == 127) {  // most terminals send DEL for the Backspace key
      if (!buffer.empty()) {
        buffer.PopBack();
        // Backspace, blank, backspace: a VT-style terminal only moves left on a backspace, so
        // the blank erases the character there too; the local screen ends up the same.
        DoorWrite("\b \b");
      }
    } else if (key == 13) {
      line = buffer;
      DoorWriteLn("");
      return;
    } else {
      buffer.Append(static_cast<char>(key));
      char echo = static_cast<char>(key);
      DoorWrite(std::string_view(&echo, 1));
    }
  }
}
