#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "door/console/ansi_interpreter.h"
#include "door/multitask/multitasker.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/sysop/sysop_keys.h"
#include "game/session/game_state.h"
#include "platform/local/screen.h"
#include "platform/pc/io_ports.h"
#include "tests/support/temp_dir.h"

namespace fuzz_support {

namespace {

// Kept for the whole run: the fuzzer ends the process without running destructors of objects
// made inside the target, so the directory is left in /tmp only when it is killed.
testing_support::TempDir* directory = nullptr;
testing_support::FakeClock* clock = nullptr;
testing_support::FakeSleeper* sleeper = nullptr;
testing_support::FakeKeyboard* keyboard = nullptr;
testing_support::FakeWiring* wiring = nullptr;

void RemoveDirectory() { delete directory; }

}  // namespace

void FreshProgram() {
  if (directory == nullptr) {
    directory = new testing_support::TempDir();
    clock = new testing_support::FakeClock();
    sleeper = new testing_support::FakeSleeper(*clock);
    keyboard = new testing_support::FakeKeyboard();
    wiring = new testing_support::FakeWiring();
    std::atexit(RemoveDirectory);
  }
  sleeper->on_wait = nullptr;
  clock->Set(2026, 12, 22, 10, 0, 0);
  while (keyboard->KeyPressed()) keyboard->ReadKey();
  InstallSysopKeys();  // as the door's start-up does: a fuzzed Alt-D or F10 acts as in a session
  Door() = DoorSession{};
  Game() = GameState{};
  LocalAnsiState() = AnsiState{};
  platform::LocalScreen() = platform::Screen();
  platform::LocalScreen().SetWindow(1, 1, 80, 23);
  testing_support::CatchProgramExit();
}

testing_support::FakeClock& Clock() { return *clock; }
testing_support::FakeSleeper& Sleeper() { return *sleeper; }
testing_support::FakeKeyboard& Keyboard() { return *keyboard; }

void OpenRemoteLine(testing_support::LoopbackWire& line) {
  // Closes the port a previous input may have left open before its wire is overwritten.
  ComClose();
  line = testing_support::LoopbackWire();
  wiring->PlugOnly(1, &line);
  MultitaskerKind = kMultitaskerHostOs;  // waits go through the sleeper, which serves the line
  Door().BaudRate = 38400;
  Door().ComPort = 1;
  ComOpen(1);
  ComSetParams(38400, 8, 0, 1);
  const platform::TimeOfDay now = clock->Now();
  Door().StartTime = {static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
                      static_cast<std::int16_t>(now.second)};
}

void WriteFile(const std::string& name, std::string_view bytes) { testing_support::WriteHostFile(name, bytes); }

// With "ab#KEYS#cd" and "#KEYS#" it returns "ab" and leaves "cd". Without a separator everything
// is returned and the rest becomes empty; npos needs its own case because npos + 6 would wrap to
// 5.
std::string_view InputParts::Next(std::string_view separator) {
  std::size_t at = rest_.find(separator);
  std::string_view part = rest_.substr(0, at);
  rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + separator.size());
  return part;
}

std::uint8_t InputParts::TakeByte() {
  // front() on an empty view is undefined, so an exhausted input yields 0.
  if (rest_.empty()) return 0;
  std::uint8_t byte = static_cast<std::uint8_t>(rest_.front());
  rest_.remove_prefix(1);
  return byte;
}

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz_support
