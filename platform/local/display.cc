#include "platform/local/display.h"

#include <errno.h>
#include <unistd.h>

#include "platform/text/cp437.h"

namespace platform {

namespace {

class HeadlessDisplay : public Display {
 public:
  void Refresh(const Screen&) override {}
  void Restore() override {}
  bool attached() const override { return false; }
};

HeadlessDisplay headless_display;
Display* installed_display = &headless_display;
MessageSink* installed_message_sink = nullptr;  // nullptr: the local screen and the log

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
  installed_display = display != nullptr ? display : &headless_display;
}

void RefreshDisplay() { installed_display->Refresh(LocalScreen()); }

void InstallMessageSink(MessageSink* sink) { installed_message_sink = sink; }

void WriteLocalMessage(std::string_view text) {
  if (installed_message_sink != nullptr) return installed_message_sink->Write(text);
  LocalScreen().WriteText(text);
  if (installed_display->attached()) {
    RefreshDisplay();
  } else {
    WriteToStandardError(text);
  }
}

void WriteToLogWhenHeadless(std::string_view text) {
  if (!installed_display->attached()) WriteToStandardError(text);
}

}  // namespace platform
