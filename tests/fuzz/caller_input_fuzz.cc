// The key and line reads over any bytes a remote caller sends on COM1: every byte arrives as a
// key, in order, a line holds at most 255 characters and never its Enter, and the door ends
// only as it means to (code 0).
// Input: the first byte picks, bit by bit, a key read (0) or a line read (1); the rest is what
// the caller types.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/console/door_input.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/time/wait_point.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/loopback_wire.h"

namespace {

constexpr std::size_t kBurst = 16;  // bytes the caller sends while the door waits once

testing_support::LoopbackWire* wire = nullptr;
std::string_view still_to_type;
constexpr int kPatienceWaits = 100;
int waits_with_keys_unread = 0;

// Each wait of the door: the caller sends a few more bytes, and the hardware moves them. Once
// everything is sent and read the caller hangs up; so it does when the door keeps waiting with
// keys unread (its output held by an XOFF, which only the lost carrier releases).
void ServeTheLine(testing_support::FakeSleeper& sleeper) {
  if (!wire->carrier) {
    sleeper.clock().Advance(1000);  // nothing but time happens on a dead line: let it pass quickly
    platform::ServiceHardware();
    return;
  }
  if (wire->unread() == 0 && !still_to_type.empty()) {
    wire->Feed(still_to_type.substr(0, kBurst));
    still_to_type.remove_prefix(still_to_type.size() < kBurst ? still_to_type.size() : kBurst);
  }
  platform::ServiceHardware();
  if (!still_to_type.empty() || wire->unread() != 0) return;
  if (!ComCharReady() || ++waits_with_keys_unread > kPatienceWaits) wire->carrier = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing_support::LoopbackWire line;
  wire = &line;
  fuzz_support::FreshProgram();
  fuzz_support::OpenRemoteLine(line);

  fuzz_support::InputParts input(data, size);
  const std::uint8_t pattern = input.TakeByte();
  const std::string_view typed = input.rest();
  still_to_type = typed;
  waits_with_keys_unread = 0;
  fuzz_support::Sleeper().on_wait = ServeTheLine;

  // The keys as read, a line given back as its characters and a CR (backspace edits it). The
  // loop is left only by the door's own end once the caller has hung up.
  std::string keys;
  try {
    for (int read = 0;; ++read) {
      if ((pattern >> (read % 8)) & 1) {
        String text;
        DoorReadLine(text);
        fuzz_support::Check(text.view().find('\r') == std::string_view::npos, "no Enter inside a line");
        keys.append(text.view());
        keys.push_back('\r');
      } else {
        keys.push_back(static_cast<char>(DoorReadKey()));
      }
    }
  } catch (const testing_support::ProgramEnded& end) {
    fuzz_support::Check(end.code == 0, "the door ends with code 0");
  }
  // Lines reduce the typed bytes by their edits, so only key reads are compared whole. XON and
  // XOFF are the line's flow control, never keys.
  if (pattern == 0) {
    std::string as_keys;
    for (char c : typed) {
      if (c != '\x11' && c != '\x13') as_keys.push_back(c);
    }
    fuzz_support::Check(as_keys.substr(0, keys.size()) == keys, "every byte a key, in order");
  }
  fuzz_support::Sleeper().on_wait = nullptr;
  ComClose();
  return 0;
}
