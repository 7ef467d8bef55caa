// The hub's texts (its messages and log lines) are std::string, which may run longer than a
// String. What the board's side says in a String (its messages, the mailer's, a verdict's
// reason), the hub's own words and numbers join them here, and only here. For the hub's sources
// alone.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/league/league_files.h"
#include "game/league/league_text.h"
#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

namespace hub_text {

inline void AppendLinePart(std::string& text, std::string_view part) { text.append(part); }
template <std::integral T>
void AppendLinePart(std::string& text, T part) {
  text.append(std::to_string(part));
}

template <typename... Parts>
std::string Line(const Parts&... parts) {
  std::string text;
  (AppendLinePart(text, parts), ...);
  return text;
}

// `message` is the parts joined; false.
template <typename... Parts>
bool Fail(std::string& message, const Parts&... parts) {
  message = Line(parts...);
  return false;
}

// A line of the league's log (LeagueLog), the parts joined.
template <typename... Parts>
void Log(const GameFiles& files, const Parts&... parts) {
  LeagueLog(files, Line(parts...));
}

// `value` as 16 lower-case hex digits.
inline String Hex16(std::uint64_t value) {
  String text;
  AppendHex(text, value, 16);
  return text;
}

}  // namespace hub_text
