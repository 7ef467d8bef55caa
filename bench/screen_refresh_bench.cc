// How long the local mirror takes: a refresh after a few changed cells (the key-to-screen path),
// a full picture, a scroll of the door's window, and decoding a function key's sequence.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "bench/bench_support.h"
#include "platform/local/key_decoder.h"
#include "platform/local/screen.h"
#include "platform/local/terminal_display.h"

namespace {

// The clock is read once before and once after the whole batch, so its own cost is spread over all
// the runs. `step` gets the run's index to vary its work, and `runs` must not be zero, as it
// divides the total.
template <typename Step>
double MicrosecondsPerRun(int runs, Step step) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) step(i);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::micro>(elapsed).count() / runs;
}

}  // namespace

int main() {
  const int out = open("/dev/null", O_WRONLY);
  if (out < 0) return 1;
  platform::Screen screen;
  screen.SetWindow(1, 1, 80, 23);
  platform::TerminalDisplay display(out);
  // Paints the starting picture before any timing, so the first timed refresh does not pay for it.
  display.Refresh(screen);

  const double echo_us = MicrosecondsPerRun(200000, [&](int i) {
    // Starts in columns 1 to 70, so "ab" ends by column 71 and never wraps. Moving one column a
    // run makes real changes: after "ab" at column 1, the next run turns the b in column 2 into an
    // a.
    screen.GotoXY(1 + i % 70, 10);
    screen.WriteText("ab");
    display.Refresh(screen);
  });
  const double unchanged_us = MicrosecondsPerRun(1000000, [&](int) { display.Refresh(screen); });
  const double full_us = MicrosecondsPerRun(5000, [&](int i) {
    std::uint8_t* cells = screen.video_memory();
    for (int c = 0; c < platform::Screen::kBytes; c += 2) {
      // The index shifts the pattern so every cell differs from the run before: the first cell
      // goes B0h, B1h, B2h, then B0h again.
      cells[c] = static_cast<std::uint8_t>(0xB0 + (c + i) % 3);
      cells[c + 1] = static_cast<std::uint8_t>((c / 2 + i) * 13);
    }
    screen.Touch();
    display.Invalidate();
    display.Refresh(screen);
  });
  screen.set_attribute(0x1E);
  // Row 23 is the window's last, so every line feed scrolls, from the first run on.
  screen.GotoXY(1, 23);
  const double scroll_us = MicrosecondsPerRun(20000, [&](int i) {
    screen.WriteChar(static_cast<std::uint8_t>('A' + i % 26));
    screen.WriteText("\r\n");
    display.Refresh(screen);
  });
  platform::KeyDecoder decoder;
  const double key_us = MicrosecondsPerRun(1000000, [&](int i) {
    // Five bytes make one key. Taking the keys out each run keeps them from piling up over a
    // million runs.
    for (const char* p = "\x1b[20~"; *p != '\0'; ++p)
      decoder.Feed(static_cast<std::uint8_t>(*p), static_cast<std::uint64_t>(i));
    while (decoder.HasKey()) decoder.TakeKey();
  });

  bench::Report("mirror.refresh_two_chars_us", "local mirror: refresh after two typed characters", echo_us, "us");
  bench::Report("mirror.refresh_unchanged_us", "local mirror: refresh with nothing changed", unchanged_us, "us");
  bench::Report("mirror.full_picture_us", "local mirror: full picture (all cells differ)", full_us, "us");
  bench::Report("mirror.scroll_us", "local mirror: scroll of the door window", scroll_us, "us");
  bench::Report("mirror.key_decode_us", "key decode of one function key", key_us, "us");
  close(out);
  return 0;
}
