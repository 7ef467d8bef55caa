// Finding the multitasking host the door runs under, and giving it the rest of a time slice
// while the door waits for a key.
#pragma once

#include <cstdint>

// 0 none, 1 DESQview, 2 Windows enhanced mode, 3 OS/2 2.0, 4 OS/2 2.1 or later,
// 5 a multitasking operating system of the platform itself (Linux).
extern std::int16_t MultitaskerKind;

constexpr std::int16_t kMultitaskerHostOs = 5;

// Tries the hosts in order 1, 2, 3, 4, then the platform's own; the first found, else 0.
std::int16_t MultitaskerDetect();
// The release routine of MultitaskerKind. `longest_ms` is how long the door has nothing to do:
// the platform's own host sleeps until input arrives or that time is up; the DOS hosts give the
// rest of their time slice back and return.
constexpr int kMultitaskerReleaseMs = 50;
void MultitaskerRelease(int longest_ms = kMultitaskerReleaseMs);
