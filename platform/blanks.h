// Runs of blanks for the screens' padding and clearing, as views of one static text, so that
// nothing is built or allocated to write them.
#pragma once

#include <cstddef>
#include <string_view>

// `count` blanks; at most 160 (two screen widths), a larger count gives 160.
inline std::string_view Blanks(std::size_t count) {
  static constexpr std::string_view kBlanks =
      "                                                                                "
      "                                                                                ";
  return kBlanks.substr(0, count);
}
