#include "door/console/terminal_detect.h"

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
// a terminal that prints the request as text erases it again. The RIP query is followed by the
// cursor-position request: a terminal answers in order, so a cursor report that comes first
// says that no RIP answer is coming.
constexpr std::string_view kAnsiProbe = "\x1b[6n\b \b\b \b\b \b\b \b"sv;
constexpr std::string_view kRipProbe = "\x1b[!\b \b\b \b\b \b\x1b[6n\b \b\b \b\b \b\b \b"sv;

constexpr std::uint8_t kEsc = 27;
constexpr int kTicksPerSecond = 18;
constexpr std::int32_t kSlowSpeed = 2400;

// Follows the bytes of an answer up to the end of the cursor report in it: ESC "[", then
// parameters, ending at the sequence's final byte (the report's R).
class ReportEnd {
 public:
  // True once `byte` has ended the report.
  bool Feed(std::uint8_t byte) {
    switch (state_) {
      case kOutside:
        if (byte == kEsc) state_ = kAfterEsc;
        return false;
      case kAfterEsc:
        state_ = byte == '[' ? kInside : (byte == kEsc ? kAfterEsc : kOutside);
        return false;
      case kInside:
        if (byte >= 0x40 && byte <= 0x7E) return true;  // a control sequence's final byte
        if (byte < 0x20 || byte > 0x3F) state_ = byte == kEsc ? kAfterEsc : kOutside;
        return false;
    }
    return false;
  }

 private:
  enum { kOutside, kAfterEsc, kInside } state_ = kOutside;
};

// Reads the rest of an answer that began with `first` and drops it: up to the end of the
// cursor report, or until a second passes without a character when the report does not come.
void DropAnswer(std::uint8_t first) {
  ReportEnd end;
  if (end.Feed(first)) return;
  while (ComCarrier()) {
    const std::int16_t next = DoorWaitChar(1);
    if (next == -1 || end.Feed(static_cast<std::uint8_t>(next))) return;
  }
}

// Sends `probe` and waits for the first character of an answer. True when it is `answer`; an
// answer that begins with `answer` or ESC (the cursor report) is read to its end and dropped.
bool Probe(std::string_view probe, std::uint8_t answer) {
  while (ComCarrier() && ComCharReady()) ComReadChar();
  DoorWrite(probe);
  const std::int16_t first = DoorWaitChar(Door().BaudRate < kSlowSpeed ? 6 : 3);
  if (first != answer && first != kEsc) return false;
  DropAnswer(static_cast<std::uint8_t>(first));
  return first == answer;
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
