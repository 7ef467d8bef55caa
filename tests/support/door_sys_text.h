// The text of a DOOR.SYS drop file for tests and benchmarks: the given lines, every other line
// `filler`, each ending in CR LF.
#pragma once

#include <map>
#include <string>

namespace testing_support {

inline std::string DoorSysText(const std::map<int, std::string>& lines, int line_count = 38,
                               const std::string& filler = "") {
  std::string text;
  for (int number = 1; number <= line_count; ++number) {
    auto given = lines.find(number);
    text += (given != lines.end() ? given->second : filler) + "\r\n";
  }
  return text;
}

}  // namespace testing_support
