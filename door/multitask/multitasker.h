// Finding the multitasking host the door runs under, and giving it the processor while the door
// waits for a key.
#pragma once

#include <cstdint>

// 0 none, 1 DESQview, 2 Windows enhanced mode, 3 OS/2 2.0, 4 OS/2 2.1 or later,
// 5 a multitasking operating system of the platform itself (Linux).
extern std::int16_t MultitaskerKind;

constexpr std::int16_t kMultitaskerHostOs = 5;

// Tries the hosts in order 1, 2, 3, 4, then the platform's own; the first found, else 0.
std::int16_t MultitaskerDetect();
// The release routine of MultitaskerKind. `longest_ms` is how long the door has nothing to do:
// the platform's own host sleeps at the wait point until input arrives or that time is up. The
// DOS hosts' calls would give the rest of a time slice back and return at once; on Linux they
// answer nothing and do nothing (platform/host/dos_host.h), and none of those hosts is found,
// so the platform's own host is the one that gives time back.
constexpr int kMultitaskerReleaseMs = 50;
void MultitaskerRelease(int longest_ms = kMultitaskerReleaseMs);
