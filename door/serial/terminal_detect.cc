#include "door/serial/terminal_detect.h"

#include <string_view>

#include "door/console/door_output.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace {

using namespace std::string_view_literals;

// Each request is followed by one BS, blank, BS per character it shows, ESC included, so that
// a terminal that prints the request as text erases it again.
constexpr std::string_view kAnsiProbe = "\x1b[6n\b \b\b \b\b \b\b \b"sv;
constexpr std::string_view kRipProbe = "\x1b[!\b \b\b \b\b \b"sv;

constexpr std::uint8_t kEsc = 27;
constexpr int kTicksPerSecond = 18;
constexpr std::int32_t kSlowSpeed = 2400;

// Sends `probe` and tells whether the answer starts with `answer`; the rest of an answer that
// does is read and dropped.
bool Probe(std::string_view probe, std::uint8_t answer) {
  while (ComCarrier() && ComCharReady()) ComReadChar();
  DoorWrite(probe);
  std::int16_t first = DoorWaitChar(Door().BaudRate < kSlowSpeed ? 6 : 3);
  if (first != answer) return false;
  while (ComCarrier()) {
    if (DoorWaitChar(1) == -1) break;
  }
  return true;
}

}  // namespace

std::int16_t DoorWaitChar(std::int16_t seconds) {
  // Sleeps until a byte, a hang-up or the last tick: a silent terminal costs a few wake-ups,
  // not one every few milliseconds.
  const std::uint64_t until = platform::CoarseMsAfterBiosTicks(kTicksPerSecond * seconds);
  for (;;) {
    if (!ComCarrier()) platform::ProgramExit(0, platform::Ending::kLostCarrier);
    if (ComCharReady()) return ComReadChar();
    const std::uint64_t now = platform::GetClock().CoarseMonotonicMs();
    if (now >= until) return -1;
    platform::WaitForEvent(static_cast<int>(until - now));
  }
}

bool DoorDetectAnsi() {
  if (Door().BaudRate == 0) return true;
  return Probe(kAnsiProbe, kEsc);
}

bool DoorDetectRip() {
  if (Door().BaudRate == 0) return false;
  return Probe(kRipProbe, 'R');
}
