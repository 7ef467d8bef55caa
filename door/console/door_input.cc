#include "door/console/door_input.h"

#include "door/console/door_output.h"
#include "door/console/status_line.h"
#include "door/multitask/multitasker.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/session/door_time.h"
#include "platform/local/keyboard.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace {

constexpr std::int32_t kIdlePeriodSeconds = 60;
constexpr int kIdlePeriodsAllowed = 3;

[[noreturn]] void EndSession(const char* message, bool pause, platform::Ending ending) {
  DoorGotoXY(1, 23);
  DoorSetColor(14, 0);
  DoorWriteLn("");
  DoorWriteLnLogged(message);
  if (pause) platform::Pause(1000);
  platform::ProgramExit(0, ending);
}

bool Remote() { return Door().BaudRate != 0; }

// The sysop's ordinary keys typed while the door waited outside a read, kept for the next one.
constexpr int kHeldKeysMax = 16;
std::uint8_t held_keys[kHeldKeysMax];
int held_first = 0;
int held_count = 0;

bool LocalKeyWaiting() { return held_count > 0 || platform::GetKeyboard().KeyPressed(); }

std::uint8_t ReadLocalByte() {
  if (held_count == 0) return platform::GetKeyboard().ReadKey();
  const std::uint8_t key = held_keys[held_first];
  held_first = (held_first + 1) % kHeldKeysMax;
  --held_count;
  return key;
}

void CheckTimeLeft() {
  if (DoorTimeLeft() < 1) {
    EndSession("Sorry, your time has expired!", true, platform::Ending::kTimeLimit);
  }
}

enum class Input { kNone, kLocalKey, kCallersByte };

// The sysop's keyboard is looked at first, as its keys come before the caller's.
Input InputWaiting() {
  if (LocalKeyWaiting()) return Input::kLocalKey;
  return Remote() && ComCharReady() ? Input::kCallersByte : Input::kNone;
}

// Milliseconds until the waiting loop next has something to do while no input comes: the end
// of the idle minute (the status line and the inactivity count) or the next whole minute on
// (the time left). A key, a byte from the caller or a hang-up wakes the wait before that.
int MsUntilNextCheck(std::int32_t reference) {
  const platform::TimeOfDay now = platform::GetClock().Now();
  const std::int32_t now_seconds = now.hour * 3600 + now.minute * 60 + now.second;
  const StartTimeOfDay& start = Door().StartTime;
  const std::int32_t started = start.hour * 3600 + start.minute * 60 + start.second;
  std::int32_t seconds = kIdlePeriodSeconds + 1 - SecondsBetween(reference, now_seconds);
  const std::int32_t to_next_minute = 60 - SecondsBetween(started, now_seconds) % 60;
  if (to_next_minute < seconds) seconds = to_next_minute;
  if (seconds < 1) seconds = 1;
  return static_cast<int>(seconds * 1000 - now.hundredths * 10);
}

// Returns which input came, so that the caller need not look at the keyboard again.
Input WaitForKeyOrLimit() {
  std::int32_t reference = SecondsOfDayNow();
  std::int16_t idle_count = 0;
  for (;;) {
    const Input input = InputWaiting();
    if (input != Input::kNone) return input;
    // Tested on every pass, not only when the read begins: a caller who hangs up at a prompt
    // frees the node at once instead of holding it until the inactivity limit.
    DoorCheckCarrier();
    if (SecondsBetween(reference, SecondsOfDayNow()) > kIdlePeriodSeconds) {
      DoorStatusLine(false);
      reference = SecondsOfDayNow();
      if (++idle_count >= kIdlePeriodsAllowed) EndSession("Keyboard input time has expired!", true, platform::Ending::kInactivity);
    }
    CheckTimeLeft();
    if (MultitaskerKind != 0) MultitaskerRelease(MsUntilNextCheck(reference));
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

void QuitDoor() { platform::ProgramExit(0, platform::Ending::kSysopQuit); }

// Installed by the sysop's room (DoorServeSysopKeys).
SysopAction shell_action = nullptr;
SysopAction chat_action = nullptr;

void RunShell() {
  if (shell_action != nullptr) shell_action();
}

void RunChat() {
  if (chat_action != nullptr) chat_action();
}

void ToggleStatusHelp() {
  Door().StatusHelp = !Door().StatusHelp;
  DoorStatusLine(true);
}

constexpr SysopKey kSysopKeys[] = {
    {platform::scan::kAltD, RunShell},       {platform::scan::kF6, TakeFiveMinutes},
    {platform::scan::kF7, GiveFiveMinutes},  {platform::scan::kF9, QuitDoor},
    {platform::scan::kF10, RunChat},         {platform::scan::kHome, ToggleStatusHelp},
};

void RunSysopKey(std::uint8_t scan_code) {
  for (const SysopKey& sysop_key : kSysopKeys) {
    if (sysop_key.scan_code == scan_code) {
      sysop_key.action();
      return;
    }
  }
}

}  // namespace

void DoorCheckCarrier() {
  if (Remote() && !ComCarrier()) EndSession("Loss of Carrier Detected!  Returning to BBS!", false, platform::Ending::kLostCarrier);
}

void DoorServeSysopKeys(void (*shell)(), void (*chat)()) {
  shell_action = shell;
  chat_action = chat;
}

std::uint8_t DoorLocalKey() {
  std::uint8_t key = ReadLocalByte();
  if (key != 0) return key;
  std::uint8_t scan_code = ReadLocalByte();
  RunSysopKey(scan_code);
  return 0;
}

std::uint8_t DoorReadKey() {
  // The echo of the last key goes to the caller before this one's checks; a line found ended
  // meanwhile is caught by the carrier test below.
  platform::SendPendingOutput();
  for (;;) {
    DoorStatusLine(false);
    DoorCheckCarrier();
    if (WaitForKeyOrLimit() == Input::kLocalKey) {
      std::uint8_t key = DoorLocalKey();
      if (key != 0) return key;
      continue;  // a sysop key: start over with a fresh idle count
    }
    return static_cast<std::uint8_t>(ComReadChar() & 0xFF);
  }
}

void DoorServeWhileWaiting(int ms) {
  DoorStatusLine(false);
  DoorCheckCarrier();
  CheckTimeLeft();
  platform::Keyboard& keyboard = platform::GetKeyboard();
  // A sysop key acts now; an ordinary key is held. Once the hold is full the keys wait in the
  // keyboard instead.
  while (held_count < kHeldKeysMax && keyboard.KeyPressed()) {
    const std::uint8_t key = keyboard.ReadKey();
    if (key != 0) {
      held_keys[(held_first + held_count++) % kHeldKeysMax] = key;
      continue;
    }
    RunSysopKey(keyboard.ReadKey());
  }
  // Input does not shorten the pause: the caller's bytes stay in the line for the game.
  platform::Pause(ms);
}

void DoorEndFilesBusy(const char* message) {
  EndSession(message, true, platform::Ending::kFilesBusy);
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
