// Recording fakes of the platform services, shared by the unit tests.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dos_process.h"
#include "platform/local/display.h"
#include "platform/local/keyboard.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace testing_support {

// A clock that stands still until told (Set, Advance) or until a FakeSleeper moves it on.
class FakeClock : public platform::Clock {
 public:
  FakeClock();
  ~FakeClock() override;

  void Set(int year, int month, int day, int hour, int minute, int second);
  void Advance(std::uint64_t ms);

  platform::TimeOfDay Now() override;
  platform::CalendarDate Today() override;
  // The wall time set, read as UTC.
  std::int64_t UnixSeconds() override;
  std::uint64_t MonotonicMs() override { return monotonic_ms_; }

 private:
  std::int64_t epoch_ms_ = 0;  // local wall time, ms since 1970-01-01 00:00
  std::uint64_t monotonic_ms_ = 0;
};

// The wait point's sleeping on a fake clock: every sleep moves the clock on by its whole time,
// so a waiting loop runs through minutes at once. The wait point around it still sends the
// output and serves the emulated hardware, as in the program. A wait on one descriptor looks
// whether it is ready now (a real descriptor, without waiting) and otherwise moves the clock on
// by its whole time too. Records the waits for input, the time paused, the waits on a
// descriptor and those for a lock.
class FakeSleeper : public platform::Sleeper {
 public:
  explicit FakeSleeper(FakeClock& clock);
  ~FakeSleeper() override;

  void Sleep(int max_ms, platform::WakeOn wake_on) override;
  bool SleepOn(int fd, bool for_output, int max_ms) override;
  // Moves the clock on by `max_ms` (counted as paused), runs the hook and tries the lock.
  bool LockWithin(int fd, int max_ms) override;

  FakeClock& clock() { return clock_; }
  int waits() const { return waits_; }                  // sleeps that input may end
  std::uint64_t paused_ms() const { return paused_ms_; }  // time slept in pauses
  std::uint64_t longest_wait_ms() const { return longest_wait_ms_; }
  int descriptor_waits() const { return descriptor_waits_; }
  int lock_waits() const { return lock_waits_; }  // waits for a lock held by another
  // A hook run after every sleep (for example to press a key after some time).
  void (*on_wait)(FakeSleeper&) = nullptr;
  // When later than the clock: input comes then, so a sleep for input (a descriptor's included)
  // that would pass it ends there, as a real poll would (the hook then delivers the input).
  std::uint64_t input_at_ms = 0;

 private:
  FakeClock& clock_;
  int waits_ = 0;
  std::uint64_t paused_ms_ = 0;
  std::uint64_t longest_wait_ms_ = 0;
  int descriptor_waits_ = 0;
  int lock_waits_ = 0;
};

// Keys typed in advance; an extended key is written as 0 followed by its scan code.
class FakeKeyboard : public platform::Keyboard {
 public:
  FakeKeyboard();
  ~FakeKeyboard() override;

  void Type(std::string_view keys);
  void TypeExtended(std::uint8_t scan_code);

  bool KeyPressed() override { return !keys_.empty(); }
  std::uint8_t ReadKey() override;

  std::size_t pending() const { return keys_.size(); }

 private:
  std::deque<std::uint8_t> keys_;
};

// Runs no program: records each program and command line it was asked to run, calls `on_run`
// in its place (to act as the program would: change directory, write a file) and reports the
// program started unless `fails` is set.
class FakeProgramRunner : public platform::ProgramRunner {
 public:
  FakeProgramRunner();
  ~FakeProgramRunner() override;

  bool Run(std::string_view program, std::string_view command_line) override;

  struct RunRecord {
    std::string program;
    std::string command_line;
  };
  std::vector<RunRecord> runs;
  void (*on_run)(FakeProgramRunner&) = nullptr;
  bool fails = false;
};

// Collects the door's start-up and error messages byte for byte, in place of the local screen.
class FakeMessages : public platform::MessageSink {
 public:
  FakeMessages();
  ~FakeMessages() override;

  void Write(std::string_view message) override { messages.emplace_back(message); }

  std::vector<std::string> messages;
};

// Thrown by the test terminator instead of ending the process.
struct ProgramEnded {
  int code;
};

// Installs a terminator that throws ProgramEnded, which begins a new run: any earlier end is
// forgotten.
void CatchProgramExit();

}  // namespace testing_support
