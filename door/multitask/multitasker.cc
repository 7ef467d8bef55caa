/*
 * Probes for a multitasking host by asking each candidate in turn, and hands processor time back
 * through the routine belonging to the stored kind. The kind number indexes both tables, so they
 * must keep the same length and order. Detection only returns the number; MultitaskerRelease reads
 * MultitaskerKind, which the caller has to set.
 */
#include "door/multitask/multitasker.h"

#include <initializer_list>

#include "platform/host/dos_host.h"

std::int16_t MultitaskerKind = 0;

namespace {

using platform::GetDosHost;
using platform::Registers;

bool NoHost() { return false; }

// Asks DOS to set an impossible date whose bytes spell DESQ (44h 45h 53h 51h): plain DOS refuses
// it with AL=FFh, DESQview answers otherwise.
bool DesqviewPresent() {
  Registers r;
  r.ax = 0x2B01;
  r.cx = 0x4445;
  r.dx = 0x5351;
  GetDosHost().Interrupt21(r);
  return r.al() != 0xFF;
}

bool WindowsPresent() {
  Registers r;
  r.ax = 0x1600;
  GetDosHost().Interrupt2F(r);
  std::uint8_t al = r.al();
  return al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF && al >= 3;
}

Registers DosVersion() {
  Registers r;
  r.ax = 0x3000;
  GetDosHost().Interrupt21(r);
  return r;
}

// AL holds the major version and AH the minor, so 20.00 matches here and 20.10 in Os2WarpPresent;
// the ranges do not overlap.
bool Os2Present() {
  Registers r = DosVersion();
  return r.al() >= 20 && r.ah() < 10;
}

bool Os2WarpPresent() {
  Registers r = DosVersion();
  return r.al() >= 20 && r.ah() >= 10;
}

bool HostOsPresent() { return GetDosHost().HostMultitasks(); }

void ReleaseNothing(int) {}

void ReleaseDesqview(int) {
  for (std::uint16_t ax : {std::uint16_t{0x101A}, std::uint16_t{0x1000}, std::uint16_t{0x1025}}) {
    Registers r;
    r.ax = ax;
    GetDosHost().Interrupt15(r);
  }
}

void ReleaseVirtualMachine(int) {
  Registers r;
  r.ax = 0x1680;
  GetDosHost().Interrupt2F(r);
}

void ReleaseOs2Idle(int) {
  Registers r;
  r.ax = 1;
  r.dx = 0;
  GetDosHost().HaltIdle(r);
}

void ReleaseHostOs(int longest_ms) { GetDosHost().GiveUpTimeSlice(longest_ms); }

using Routine = void (*)(int longest_ms);
using Detection = bool (*)();

// Detection routines by kind, then release routines by kind; Windows and OS/2 2.0 share one.
constexpr Detection kDetect[] = {NoHost, DesqviewPresent, WindowsPresent, Os2Present, Os2WarpPresent, HostOsPresent};
constexpr Routine kRelease[] = {ReleaseNothing, ReleaseDesqview, ReleaseVirtualMachine,
                                ReleaseVirtualMachine, ReleaseOs2Idle, ReleaseHostOs};
constexpr std::int16_t kKinds = sizeof kDetect / sizeof kDetect[0];

}  // namespace

std::int16_t MultitaskerDetect() {
  for (std::int16_t kind = 1; kind < kKinds; ++kind) {
    if (kDetect[kind]()) return kind;
  }
  return 0;
}

// A kind outside 0 to 5 is ignored, which keeps the table index in range.
void MultitaskerRelease(int longest_ms) {
  if (MultitaskerKind >= 0 && MultitaskerKind < kKinds) kRelease[MultitaskerKind](longest_ms);
}
