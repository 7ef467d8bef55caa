// The sysop's view of the local screen. With a terminal, the screen is mirrored onto it (code
// page 437 as Unicode, attributes as SGR, only changed cells redrawn) and the terminal is
// restored at every end; without one the screen runs headless.
#pragma once

#include <string_view>

#include "platform/local/screen.h"

namespace platform {

class Display {
 public:
  virtual ~Display() = default;
  // Brings the terminal up to date with the screen (cheap when nothing changed).
  virtual void Refresh(const Screen& screen) = 0;
  // Puts the terminal back as it was found (modes, colours, cursor shown). Idempotent.
  virtual void Restore() = 0;
  // True when a real terminal shows the screen.
  virtual bool attached() const = 0;
};

Display& GetDisplay();
void InstallDisplay(Display* display);  // nullptr: headless

// Mirrors the local screen onto the display now.
void RefreshDisplay();

// A start-up or error message of the door: written to the local screen at the cursor and,
// when no terminal shows the screen, also to standard error (as UTF-8) for the BBS's log; or
// only to another sink, when one is installed (a test's that collects them).
void WriteLocalMessage(std::string_view text);

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Write(std::string_view message) = 0;
};
void InstallMessageSink(MessageSink* sink);  // nullptr: the local screen and the log again

// The text on standard error only, and only when no terminal shows the screen: a message that
// the door has already shown on the local screen by other means.
void WriteToLogWhenHeadless(std::string_view text);

// The text on standard error as a log reads it: code page 437 as UTF-8, LF and tab kept, CR and
// BEL dropped. Async-signal-safe.
void WriteToStandardError(std::string_view text);

}  // namespace platform
