/*
 * Checks host detection and time release against a fake DOS host that answers interrupts from
 * plain fields and logs release calls as text. Each table row builds its own fake, which stays
 * installed for the life of the object, so settings and logged calls do not carry over between
 * rows. The last test installs no fake and expects the platform's own kind.
 */
#include "door/multitask/multitasker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/dos_host.h"

namespace {

using platform::Registers;

// Answers the DOS calls as a chosen host would, and records the release calls.
class FakeDosHost : public platform::DosHost {
 public:
  FakeDosHost() { platform::InstallDosHost(this); }
  ~FakeDosHost() override { platform::InstallDosHost(nullptr); }

  bool desqview = false;
  std::uint8_t windows_al = 0;
  std::uint8_t version_major = 7;
  std::uint8_t version_minor = 10;
  bool host_multitasks = false;
  std::vector<std::string> calls;

  void Interrupt21(Registers& r) override {
    // AL carries the major version and AH the minor: 20.10 becomes 0A14h.
    if (r.ah() == 0x30) r.ax = static_cast<std::uint16_t>(version_minor << 8 | version_major);
    // Only the low byte changes, because the probe looks at AL alone: 0 means the date was taken,
    // FFh that it was refused.
    if (r.ah() == 0x2B && r.cx == 0x4445 && r.dx == 0x5351) {
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | (desqview ? 0x00 : 0xFF));
    }
  }
  void Interrupt2F(Registers& r) override {
    // The answer fits in eight bits, so the overwritten AX cannot match the release call tested
    // next.
    if (r.ax == 0x1600) r.ax = windows_al;
    if (r.ax == 0x1680) calls.push_back("2F:1680");
  }
  void Interrupt15(Registers& r) override { calls.push_back("15:" + Hex(r.ax)); }
  void HaltIdle(Registers& r) override { calls.push_back("HLT ax=" + Hex(r.ax) + " dx=" + Hex(r.dx)); }
  bool HostMultitasks() override { return host_multitasks; }
  void GiveUpTimeSlice(int) override { calls.push_back("yield"); }

 private:
  static std::string Hex(std::uint16_t v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
  }
};

struct HostCase {
  const char* name;
  bool desqview;
  std::uint8_t windows_al;
  std::uint8_t major, minor;
  bool host_multitasks;
  std::int16_t kind;
};

// The rows with two hosts present pin the order of the probes: DESQview wins over Windows, and
// Windows over the platform's own host.
const HostCase kHosts[] = {
    {"plain DOS", false, 0x00, 7, 10, false, 0},
    {"DESQview inside Windows", true, 0x04, 7, 10, false, 1},
    {"Windows answers 3", false, 0x03, 7, 10, false, 2},
    {"Windows answers 4", false, 0x04, 7, 10, false, 2},
    {"Windows 80h is no Windows", false, 0x80, 7, 10, false, 0},
    {"Windows 01h is no Windows", false, 0x01, 7, 10, false, 0},
    {"Windows FFh is no Windows", false, 0xFF, 7, 10, false, 0},
    {"Windows 02h is too old", false, 0x02, 7, 10, false, 0},
    {"OS/2 20.00", false, 0x00, 20, 0, false, 3},
    {"OS/2 20.10", false, 0x00, 20, 10, false, 4},
    {"OS/2 20.30", false, 0x00, 20, 30, false, 4},
    {"Linux", false, 0x00, 7, 10, true, 5},
    {"Windows before the host's own", false, 0x04, 7, 10, true, 2},
};

TEST(MultitaskerTest, DetectsTheFirstHostThatAnswers) {
  for (const HostCase& c : kHosts) {
    SCOPED_TRACE(c.name);
    FakeDosHost host;
    host.desqview = c.desqview;
    host.windows_al = c.windows_al;
    host.version_major = c.major;
    host.version_minor = c.minor;
    host.host_multitasks = c.host_multitasks;
    EXPECT_EQ(MultitaskerDetect(), c.kind);
  }
}

TEST(MultitaskerTest, ReleaseCallsTheRoutineOfTheKind) {
  const struct {
    std::int16_t kind;
    std::vector<std::string> calls;
  } kReleases[] = {
      {0, {}},
      {1, {"15:101A", "15:1000", "15:1025"}},
      {2, {"2F:1680"}},
      {3, {"2F:1680"}},
      {4, {"HLT ax=0001 dx=0000"}},
      {5, {"yield"}},
  };
  for (const auto& release : kReleases) {
    FakeDosHost host;
    MultitaskerKind = release.kind;
    MultitaskerRelease();
    EXPECT_EQ(host.calls, release.calls) << "kind " << release.kind;
  }
  // The kind is a global, so it goes back to 0 for whatever test runs next in the same process.
  MultitaskerKind = 0;
}

TEST(MultitaskerTest, LinuxIsFoundByTheRealHost) { EXPECT_EQ(MultitaskerDetect(), kMultitaskerHostOs); }

}  // namespace
