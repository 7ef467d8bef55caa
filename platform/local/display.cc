/*
 * Keeps the installed display and message sink, and decides when the local screen is drawn.
 * Drawing goes through Mirror, which hands the screen to the display and, for a changed picture on
 * an attached terminal, records its generation and time. The wait point's two callbacks read that
 * record to space pictures out. Messages go to the sink if there is one, otherwise to the screen
 * and, when headless, to standard error.
 */
#include "platform/local/display.h"

#include <errno.h>
#include <unistd.h>

#include "platform/text/cp437.h"
#include "platform/time/clock.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

// Since attached() is false, Mirror never fills in the record and MsUntilDisplayDue stays at -1.
class HeadlessDisplay : public Display {
 public:
  void Refresh(const Screen&) override {}
  void Restore() override {}
  bool attached() const override { return false; }
};

HeadlessDisplay headless_display;
Display* installed_display = &headless_display;
MessageSink* installed_message_sink = nullptr;  // nullptr: the local screen and the log

// The last picture the display was given: the screen's generation then and when it was drawn.
struct Mirrored {
  bool valid = false;
  std::uint32_t generation = 0;
  std::uint64_t at_ms = 0;
  bool sysop_typed = false;  // since then
};
Mirrored mirrored;

bool ScreenChangedSinceMirrored() { return !mirrored.valid || LocalScreen().generation() != mirrored.generation; }

void Mirror() {
  const bool changed = ScreenChangedSinceMirrored();
  installed_display->Refresh(LocalScreen());
  // An unchanged screen leaves the record alone, so repeated passes neither restart the interval
  // nor use up sysop_typed before the key's effect is drawn.
  if (!changed || !installed_display->attached()) return;
  mirrored.valid = true;
  mirrored.generation = LocalScreen().generation();
  mirrored.at_ms = GetClock().MonotonicMs();
  mirrored.sysop_typed = false;
}

// Milliseconds until the changed screen may be drawn; only asked while it has changed.
int MsUntilMirrorAllowed() {
  if (!mirrored.valid || mirrored.sysop_typed) return 0;
  const std::uint64_t since = GetClock().MonotonicMs() - mirrored.at_ms;
  // Drawn at 1000 ms and asked at 1012, this gives 8; from 1020 on it gives 0.
  return since >= kMirrorIntervalMs ? 0 : static_cast<int>(kMirrorIntervalMs - since);
}

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a closed log never stops the program
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void WriteToStandardError(std::string_view text) {
  char buffer[1024];
  std::size_t used = 0;
  for (char c : text) {
    const auto ch = static_cast<std::uint8_t>(c);
    // Flushes when fewer than 4 bytes are free: at used = 1020 the character still goes in, at
    // 1021 the buffer is written out first.
    if (used + 4 > sizeof buffer) {
      WriteAll(2, buffer, used);
      used = 0;
    }
    if (ch == '\a' || ch == '\r') continue;
    if (ch == '\n' || ch == '\t') {
      buffer[used++] = c;
    } else {
      used += static_cast<std::size_t>(Cp437ToUtf8(ch, buffer + used));
    }
  }
  WriteAll(2, buffer, used);
}

Display& GetDisplay() { return *installed_display; }

void InstallDisplay(Display* display) {
  ServeDisplayAtWaitPoint(RefreshDisplayWhenDue, MsUntilDisplayDue);
  // Only the pointer is kept, so the display must outlive its installation; CloseLocalTerminal
  // installs nullptr before destroying its own.
  installed_display = display != nullptr ? display : &headless_display;
  mirrored = Mirrored{};  // a new display gets its first picture at once
}

void RefreshDisplay() { Mirror(); }

void RefreshDisplayWhenDue() {
  if (installed_display->attached() && ScreenChangedSinceMirrored() && MsUntilMirrorAllowed() > 0) return;
  Mirror();
}

int MsUntilDisplayDue() {
  if (!installed_display->attached() || !ScreenChangedSinceMirrored()) return -1;
  return MsUntilMirrorAllowed();
}

void NoteSysopTyped() { mirrored.sysop_typed = true; }

void InstallMessageSink(MessageSink* sink) { installed_message_sink = sink; }

void WriteLocalMessage(std::string_view text) {
  if (installed_message_sink != nullptr) return installed_message_sink->Write(text);
  LocalScreen().WriteText(text);
  if (installed_display->attached()) {
    // Skips the interval, so the message is handed to the display even if no wait point is reached
    // afterwards.
    RefreshDisplay();
  } else {
    WriteToStandardError(text);
  }
}

void WriteToLogWhenHeadless(std::string_view text) {
  if (!installed_display->attached()) WriteToStandardError(text);
}

}  // namespace platform
