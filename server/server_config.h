// The game server's configuration, server.cfg: which boards may link their callers in over
// RLogin, and where direct telnet callers play. One setting a line, words between blanks; a line
// that is empty or starts with '#' is a comment.
//
//   board TAG KEY DIR [nodes N] [minutes M]   a board that may link in: its tag (1-8 letters or
//                                             digits, unique in any letter case), its key (the
//                                             secret its sysop gives in the RLogin-out; at least
//                                             kMinKeyLength bytes, no two boards alike), its game
//                                             directory, the nodes it may use at once (default
//                                             4) and its callers' minutes a call (default 60)
//   telnet DIR [nodes N] [minutes M]          the game directory of direct telnet callers (at
//                                             most one such line)
//   work DIR                                  the nodes' folders and locks (default
//                                             kDefaultWorkDirectory)
//   door PATH                                 the door program (default: quizlord beside the
//                                             server's own program)
//
// Directories are absolute paths. Several lines may name one game directory (spelt alike), for
// one game together; callers' names are then kept apart by board (caller_name.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace server {

inline constexpr char kDefaultConfigPath[] = "/etc/quizlord/server.cfg";
inline constexpr char kDefaultWorkDirectory[] = "/var/lib/quizlord-server";
inline constexpr int kDefaultNodes = 4;
inline constexpr int kDefaultMinutes = 60;
inline constexpr int kMaxNodes = 99;
inline constexpr int kMaxMinutes = 32767;
inline constexpr std::size_t kMaxTagLength = 8;
// A short key is soon guessed: every wrong guess costs the guesser only a connection.
inline constexpr std::size_t kMinKeyLength = 8;
// The longest key: it rides in an RLogin user-name field (rlogin_handshake.h).
inline constexpr std::size_t kMaxKeyLength = 64;
// The tag the telnet line's node folders are kept under; no board's tag can be it (too long).
inline constexpr char kTelnetTag[] = "telnet";

// A board, or the telnet line (an empty key).
struct Board {
  std::string tag;   // as the sysop wrote it
  std::string key;   // empty for the telnet line
  std::string directory;
  int nodes = kDefaultNodes;
  int minutes = kDefaultMinutes;
  // Another line names the same game directory: callers' names carry the board.
  bool shares_directory = false;
};

struct ServerConfig {
  std::vector<Board> boards;
  bool has_telnet = false;
  Board telnet;
  std::string work_directory = kDefaultWorkDirectory;
  std::string door;  // empty: beside the server
};

// Reads the configuration text; false with `error` ("line 3: ...") on the first line that is not
// understood, or when no board and no telnet line is given.
bool ParseServerConfig(std::string_view text, ServerConfig& config, std::string& error);

}  // namespace server
