#include "platform/host/dos_host.h"

#include "platform/time/wait_point.h"

namespace platform {

namespace {

// Linux answers the DOS calls the way plain DOS 7.10 without any host would.
class LinuxDosHost : public DosHost {
 public:
  void Interrupt21(Registers& r) override {
    switch (r.ah()) {
      case 0x30:
        r.ax = 0x0A07;  // version 7.10
        break;
      case 0x2B:
        r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | 0xFF);  // invalid date: no DESQview
        break;
      default:
        break;
    }
  }
  void Interrupt2F(Registers& r) override {
    if (r.ax == 0x1600) r.ax = 0x1600 & 0xFF00;  // AL 00h: no Windows
  }
  void Interrupt15(Registers&) override {}
  void HaltIdle(Registers&) override {}
  bool HostMultitasks() override { return true; }
  void GiveUpTimeSlice(int max_ms) override { WaitForEvent(max_ms); }
};

LinuxDosHost linux_host;
DosHost* installed = &linux_host;

}  // namespace

DosHost& GetDosHost() { return *installed; }
void InstallDosHost(DosHost* host) { installed = host ? host : &linux_host; }

}  // namespace platform
