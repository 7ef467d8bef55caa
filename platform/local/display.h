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

// How far the sysop's terminal may fall behind the local screen while the screen keeps changing:
// at the wait point a new picture is drawn at most this often, so a burst of the caller's pages
// or echoed keys costs the terminal one write an interval rather than one a send, and the
// caller's next key never waits behind the mirror.
inline constexpr int kMirrorIntervalMs = 20;

// Mirrors the local screen onto the display as the wait point does: now, unless a new picture
// was drawn less than kMirrorIntervalMs ago and the sysop has typed nothing since; then it waits
// until the interval is over (MsUntilDisplayDue). An unchanged screen is passed on at once: it
// costs nothing, unless the display must draw again for reasons of its own (a resize). Headless,
// nothing ever waits.
void RefreshDisplayWhenDue();
// Milliseconds until a picture put off by RefreshDisplayWhenDue is due (0: it is now), or -1
// when none waits.
int MsUntilDisplayDue();
// The sysop pressed a key: the next picture is not put off, so that its effect shows at once.
void NoteSysopTyped();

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
