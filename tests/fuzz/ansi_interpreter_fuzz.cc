// The local ANSI interpreter fed any output stream: the cursor stays inside the window, the
// colours stay in range, the rows below the window (the status line's) are never touched, and
// text fed in pieces does what its bytes fed one by one do.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/console/ansi_interpreter.h"
#include "platform/local/screen.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kWindowBottom = 23;
constexpr std::size_t kBelowWindowOffset = kWindowBottom * platform::Screen::kColumns * 2;

void CheckScreen(const platform::Screen& screen, const std::uint8_t* below_window) {
  fuzz_support::Check(screen.AbsoluteCursorX() >= 1 && screen.AbsoluteCursorX() <= 80, "cursor column on screen");
  fuzz_support::Check(screen.AbsoluteCursorY() >= 1 && screen.AbsoluteCursorY() <= kWindowBottom,
                      "cursor row inside the window");
  fuzz_support::Check(DoorForeground() >= 0 && DoorForeground() <= 15, "foreground 0-15");
  fuzz_support::Check(DoorBackground() >= 0 && DoorBackground() <= 15, "background 0-15");
  fuzz_support::Check(std::memcmp(screen.video_memory() + kBelowWindowOffset, below_window,
                                  platform::Screen::kBytes - kBelowWindowOffset) == 0,
                      "rows below the window unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::FreshProgram();
  platform::Screen& screen = platform::LocalScreen();
  std::uint8_t* cells = screen.video_memory();
  for (std::size_t i = kBelowWindowOffset; i < platform::Screen::kBytes; ++i) cells[i] = static_cast<std::uint8_t>(i);
  std::uint8_t below_window[platform::Screen::kBytes - kBelowWindowOffset];
  std::memcpy(below_window, cells + kBelowWindowOffset, sizeof below_window);

  for (std::size_t i = 0; i < size; ++i) {
    AnsiInterpretChar(data[i]);
    CheckScreen(screen, below_window);
  }

  // The same bytes as text, cut in two anywhere, leave the screen and the interpreter as they
  // left them byte by byte.
  const platform::Screen by_byte = screen;
  const String by_byte_pending = LocalAnsiState().pending;
  fuzz_support::FreshProgram();
  for (std::size_t i = kBelowWindowOffset; i < platform::Screen::kBytes; ++i) cells[i] = static_cast<std::uint8_t>(i);
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  AnsiInterpretText(all.substr(0, cut));
  AnsiInterpretText(all.substr(cut));
  fuzz_support::Check(std::memcmp(screen.video_memory(), by_byte.video_memory(), platform::Screen::kBytes) == 0,
                      "the same cells as byte by byte");
  fuzz_support::Check(screen.AbsoluteCursorX() == by_byte.AbsoluteCursorX() &&
                          screen.AbsoluteCursorY() == by_byte.AbsoluteCursorY() &&
                          screen.attribute() == by_byte.attribute(),
                      "the same cursor and colour as byte by byte");
  fuzz_support::Check(LocalAnsiState().pending == by_byte_pending, "the same sequence half read");

  // The parameter reader: the digits taken are the text's leading digits, and no digit is left
  // in front.
  String text(std::string_view(reinterpret_cast<const char*>(data), size));
  const String original = text;
  AnsiTakeNumber(text);
  std::size_t taken = original.size() - text.size();
  for (std::size_t i = 0; i < taken; ++i) {
    fuzz_support::Check(original.view()[i] >= '0' && original.view()[i] <= '9', "only digits taken");
  }
  fuzz_support::Check(original.view().substr(taken) == text.view(), "the rest left as it was");
  fuzz_support::Check(text.empty() || text.view()[0] < '0' || text.view()[0] > '9', "every leading digit taken");
  return 0;
}
