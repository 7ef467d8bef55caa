// The process as others see it: its id, whether another id still names a running process, and
// random bytes from the kernel for numbers that must differ between programs and runs.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

int CurrentProcessId();

// False only when no process has the id (the kernel says so); a process of another user
// counts as running. An id of 0 or less names no single process: false.
bool ProcessRunning(int pid);

// Fills `out` from the kernel's random source; false when it cannot (then `out` is unchanged
// or partly filled and must not be used).
bool RandomBytes(std::span<std::uint8_t> out);

}  // namespace platform
