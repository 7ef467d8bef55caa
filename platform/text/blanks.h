// Runs of blanks for the screens' padding and clearing, as views of one static text, so that
// nothing is built or allocated to write them; and control characters made blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/fixed_string.h"

// `count` blanks; at most 160 (two screen widths), a larger count gives 160.
inline std::string_view Blanks(std::size_t count) {
  static constexpr std::string_view kBlanks =
      "                                                                                "
      "                                                                                ";
  return kBlanks.substr(0, count);
}

// Each control character (below 32, and 127) becomes a blank, where it stands. A name kept in a
// CR LF text file must hold none: a CR, LF or Ctrl-Z there breaks or cuts the file for its reader.
template <std::size_t N>
void ControlsToBlanks(FixedString<N>& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 32 || byte == 127) text[i] = ' ';
  }
}
