// The terminal probes over any reply: the ANSI or RIP probe finds the terminal exactly when the
// reply's first character, arriving within the wait, is the one it asks for, and then reads the
// reply up to the end of the cursor report in it (all of it when there is none), leaving what
// follows for the game; the door does not end while the caller is there. The cursor position report
// reader finds a report only at the end of one, with the column it gives.
// Input: the first byte's bit 0 picks the probe (ANSI or RIP), the other bits how long the
// reply takes (in steps of 50 ms); the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/console/terminal_detect.h"
#include "door/serial/com_port.h"
#include "platform/line/utf8_translation.h"
#include "platform/time/wait_point.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/loopback_wire.h"

namespace {

constexpr std::size_t kBurst = 16;  // bytes the caller sends while the door waits once
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

testing_support::LoopbackWire* wire = nullptr;
std::uint64_t reply_at_ms = 0;
std::string_view still_to_send;

// Each wait of the door: once the reply is due, the caller sends it a few bytes at a time, a
// millisecond apart; the next burst's arrival ends the door's next wait, as bytes on a real line
// wake its poll (a burst of XON and XOFF alone gives the door no character to read).
void SendTheReply(testing_support::FakeSleeper& sleeper) {
  const std::uint64_t now = sleeper.clock().MonotonicMs();
  if (now >= reply_at_ms && wire->unread() == 0 && !still_to_send.empty()) {
    const std::size_t count = still_to_send.size() < kBurst ? still_to_send.size() : kBurst;
    wire->Feed(still_to_send.substr(0, count));
    still_to_send.remove_prefix(count);
    if (!still_to_send.empty()) sleeper.input_at_ms = now + 1;
  }
  platform::ServiceHardware();
}

// The first character of the reply the door receives: XON and XOFF are the line's own.
int FirstCharacter(std::string_view reply) {
  for (char c : reply) {
    if (c != kXon && c != kXoff) return static_cast<std::uint8_t>(c);
  }
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The reply as the door receives it: XON and XOFF are taken by the line.
std::string Received(std::string_view reply) {
  std::string kept;
  for (char c : reply) {
    if (c != kXon && c != kXoff) kept.push_back(c);
  }
  return kept;
}

// Whether `text` ends with a whole control sequence: ESC "[", parameter and intermediate bytes,
// a final byte.
bool EndsWithControlSequence(std::string_view text) {
  if (text.empty() || text.back() < 0x40 || text.back() > 0x7E) return false;
  text.remove_suffix(1);
  while (!text.empty() && text.back() >= 0x20 && text.back() <= 0x3F) text.remove_suffix(1);
  return text.size() >= 2 && text.substr(text.size() - 2) == "\x1b[";
}

// Everything of the reply the probe left: the rest is sent and handed over, then read, until a
// few service points in a row bring nothing more (bytes pass the UART's FIFO on the way).
std::string LeftForTheGame() {
  std::string left;
  wire->Feed(still_to_send);
  still_to_send = {};
  for (int idle = 0; idle < 4;) {
    platform::ServiceHardware();
    const std::size_t before = left.size();
    while (ComCharReady()) left.push_back(static_cast<char>(ComReadChar()));
    idle = left.size() == before && wire->unread() == 0 ? idle + 1 : 0;
  }
  return left;
}

// Whether `text` ends with a whole report ESC "[" digits ";" digits "R"; `column` its column.
bool EndsWithReport(std::string_view text, int& column) {
  if (text.empty() || text.back() != 'R') return false;
  text.remove_suffix(1);
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[text.size() - 1 - digits])) ++digits;
  const std::string_view column_digits = text.substr(text.size() - digits);
  text.remove_suffix(digits);
  if (text.empty() || text.back() != ';') return false;
  text.remove_suffix(1);
  while (!text.empty() && IsDigit(text.back())) text.remove_suffix(1);
  if (text.size() < 2 || text.substr(text.size() - 2) != "\x1b[") return false;
  column = 0;
  for (char c : column_digits) column = column * 10 + (c - '0');
  return true;
}

void CheckReportReader(std::string_view bytes) {
  platform::CursorReportReader reader;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!reader.Feed(static_cast<std::uint8_t>(bytes[i]))) continue;
    int column = -1;
    const std::string_view so_far = bytes.substr(0, i + 1);
    fuzz_support::Check(EndsWithReport(so_far, column), "a report read only where one ends");
    // The reader stops counting at four digits: a longer column is never a report.
    fuzz_support::Check(column == reader.column(), "the report's column");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing_support::LoopbackWire line;
  wire = &line;
  fuzz_support::FreshProgram();
  fuzz_support::OpenRemoteLine(line);
  fuzz_support::InputParts input(data, size);
  const std::uint8_t mode = input.TakeByte();
  const bool rip = (mode & 1) != 0;
  const std::uint64_t delay_ms = 50u * (mode >> 1);
  const std::string_view reply = input.rest();

  CheckReportReader(reply);

  reply_at_ms = fuzz_support::Clock().MonotonicMs() + delay_ms;
  still_to_send = reply;
  fuzz_support::Sleeper().on_wait = SendTheReply;
  fuzz_support::Sleeper().input_at_ms = reply_at_ms;  // the reply wakes the door's wait
  bool detected = false;
  const bool ended =
      fuzz_support::Ends([&] { detected = rip ? DoorDetectRip() : DoorDetectAnsi(); });
  fuzz_support::Check(!ended, "the door goes on while the caller is there");

  // The wait is 3 seconds, counted in ticks of 55 ms.
  const bool in_time = delay_ms <= 2800;
  const bool late = delay_ms >= 3200;
  const bool answers = FirstCharacter(reply) == (rip ? 'R' : 0x1B);
  if (in_time)
    fuzz_support::Check(detected == answers, "found exactly when the reply starts with the answer");
  if (late) fuzz_support::Check(!detected, "a late reply finds nothing");
  if (detected) {
    const std::string received = Received(reply);
    const std::string left = Received(LeftForTheGame());
    const bool tail = left.size() <= received.size() && received.ends_with(left);

    fuzz_support::Check(tail, "what the probe leaves is the reply's tail");
    const std::string_view read =
        std::string_view(received).substr(0, received.size() - left.size());
    fuzz_support::Check(left.empty() || EndsWithControlSequence(read),
                        "the answer ends at its cursor report");
  }
  fuzz_support::Sleeper().on_wait = nullptr;
  fuzz_support::Sleeper().input_at_ms = 0;
  ComClose();
  return 0;
}
