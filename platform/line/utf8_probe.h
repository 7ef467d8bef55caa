// The check of QUIZLORD_COMn_UTF8=auto, made on a line just connected before the UTF-8 layer
// (platform/line/utf8_translation.h) is put over it or left off.
#pragma once

#include "platform/line/serial_wire.h"

namespace platform {

// How long the caller's terminal has to answer.
inline constexpr int kUtf8CheckMs = 3000;

// Sends kUtf8Probe, reads the caller's cursor report and sends kUtf8ProbeErase. True when the
// reported column is a UTF-8 terminal's (IsUtf8Column). No report within `timeout_ms`, a dropped
// line, or bytes that hold no report mean no; the bytes read meanwhile are used up. The wait
// goes through the wait point (WaitForDescriptor, platform/time/wait_point.h) on the clock of
// platform/time/clock.h, so a fake sleeper and clock run it at once.
bool AnswersAsUtf8(SerialWire& wire, int timeout_ms = kUtf8CheckMs);

}  // namespace platform
