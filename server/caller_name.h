// Callers' names as the game stores them (a name of at most kStoredNameMax characters, which the
// game writes in capitals). A board alone in its game directory gives its callers' names as they
// are; where several lines of server.cfg name one game directory, each board's callers become
// "NAME@TAG", the name cut to leave room, so that callers of one name on two boards are two
// players and the scoreboard and bulletins show the board. Tags hold no '@', so the last '@' of
// a stored name tells the board and no two boards can make one name. Direct telnet callers keep
// their names as typed, which may not hold an '@' (IsTelnetName), so they never meet a board's.
#pragma once

#include <string>
#include <string_view>

#include "server/server_config.h"

namespace server {

inline constexpr std::size_t kStoredNameMax = 25;

// `sent` with each control character made a blank and the blanks at both ends taken away, then,
// for a board that shares its directory, "@TAG" put after it. Empty when nothing is left.
std::string PlayerName(std::string_view sent, const Board& board);

// True when a telnet caller may register `name` (already cleaned): 1 to kStoredNameMax
// characters, no '@'.
bool IsTelnetName(std::string_view name);

// `name` with each control character a blank and no blanks at either end.
std::string CleanName(std::string_view name);

// The name in capitals, as the game stores and compares it.
std::string UpperName(std::string_view name);

}  // namespace server
