// Shared set-up of the fuzz targets: one temporary game directory for the fuzzer's life, a
// fresh session, game state and local screen before each input, the fake clock, sleeper and keyboard,
// and program ends caught (the terminator throws testing_support::ProgramEnded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/fakes.h"
#include "tests/support/loopback_wire.h"

namespace fuzz_support {

// Resets the program's state for the next input; the first call also makes the directory and
// changes into it.
void FreshProgram();

testing_support::FakeClock& Clock();
// Every wait of the door advances the fake clock through it.
testing_support::FakeSleeper& Sleeper();
testing_support::FakeKeyboard& Keyboard();

// After FreshProgram: COM1 open in remote mode at 38400 bits per second on `line` (made fresh),
// the session started now, and the door's waits going through the sleeper.
void OpenRemoteLine(testing_support::LoopbackWire& line);

// Writes `bytes` to `name` in the game directory, replacing the file.
void WriteFile(const std::string& name, std::string_view bytes);

// Runs `body`; true when the program ended inside it.
template <typename Body>
bool Ends(Body body) {
  try {
    body();
  } catch (const testing_support::ProgramEnded&) {
    return true;
  }
  return false;
}

// Cuts an input into parts: each call gives the bytes up to the next occurrence of `separator`
// (or all that is left).
class InputParts {
 public:
  InputParts(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  std::string_view Next(std::string_view separator);
  std::uint8_t TakeByte();  // 0 when nothing is left
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// Stops the fuzzer with a message on standard error when `condition` is false (libFuzzer then
// saves the input as a crash).
void Check(bool condition, const char* what);

}  // namespace fuzz_support
