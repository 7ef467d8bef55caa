/*
 * Sends the probe, then feeds what the wire delivers to the report reader until a column is known,
 * the carrier drops or the deadline passes.
 */
#include "platform/line/utf8_probe.h"

#include <cstring>

#include "platform/line/utf8_translation.h"
#include "platform/process/exit.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace platform {

bool AnswersAsUtf8(SerialWire& wire, int timeout_ms) {
  auto send = [&wire](const char* text) {
    wire.Write(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
  };
  send(kUtf8Probe);
  CursorReportReader reader;
  int column = -1;
  const std::uint64_t until = GetClock().MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
  for (;;) {
    std::uint8_t bytes[64];
    std::size_t count = wire.Read(bytes, sizeof bytes);
    for (std::size_t i = 0; i < count && column < 0; ++i) {
      if (reader.Feed(bytes[i])) column = reader.column();
    }
    // Checked after the bytes are fed, so a report that arrives just before the line drops still
    // counts.
    if (column >= 0 || !wire.Carrier()) break;
    const std::uint64_t now = GetClock().MonotonicMs();
    if (now >= until) break;
    if (count == 0) {
      WaitForDescriptor(wire.InputFd(), false, static_cast<int>(until - now) + 1);
      CheckSignals();
    }
  }
  // Each break above leads here; a column still at -1 reads as no.
  send(kUtf8ProbeErase);
  return IsUtf8Column(column);
}

}  // namespace platform
