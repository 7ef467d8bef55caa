// The environment the doors under test start with, and the clocks libfaketime gives them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// The test program's own environment (NAME=VALUE each) less libfaketime, its settings and any
// variable `added` sets, then `added`. A run of the tests under faketime, or a FAKETIME_*
// variable left exported in the shell, never reaches a door: its clock is the real one or the one
// its test gives it.
std::vector<std::string> DoorEnvironment(const std::vector<std::string>& added);

// The null-terminated list of `strings`' characters that exec and spawn take as argv or envp;
// valid while `strings` is unchanged.
std::vector<char*> ExecList(std::vector<std::string>& strings);

// libfaketime's preload library for this program's architecture, found where the system keeps
// it; empty when it is not installed.
const std::string& FakeTimeLibrary();

// What a door needs to see `when` ("2026-12-20 10:00:00") on its clock, running from there:
// libfaketime preloaded, and the sanitizer runtime told not to refuse the preload. Only the date
// and time of day are faked; timeouts and waits keep the real monotonic clock. Empty when
// libfaketime is missing.
std::vector<std::string> FakeDateEnvironment(const std::string& when);

// A door whose every clock, the monotonic one too, runs `speed_up` times as fast from `when`, so
// that its minutes pass in seconds. Empty when libfaketime is missing.
std::vector<std::string> FastClockEnvironment(const std::string& when, int speed_up);

// Removes the shared memory and semaphore that libfaketime made for the door `pid` (named after
// it). The library removes them only when the program runs its destructors, which a door ending
// by _exit or a signal does not; without this each faked door left two files in /dev/shm.
// Call it once the door has been reaped.
void ForgetFakeTime(pid_t pid);

}  // namespace e2e
