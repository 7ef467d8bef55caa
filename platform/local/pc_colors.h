// PC colour numbers (bits 0-2 of a screen attribute: blue 1, green 2, red 4) and ANSI colour
// numbers (red 1, green 2, blue 4) differ in where red and blue stand.
#pragma once

#include <cstdint>

namespace platform {

// The ANSI number of a PC colour.
inline constexpr std::uint8_t kPcToAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC number of an ANSI colour: swapping red and blue is its own inverse, so it is the same
// table.
inline constexpr const std::uint8_t (&kAnsiToPcColor)[8] = kPcToAnsiColor;

}  // namespace platform
