// One connection served by the game server: the caller identified (a board's RLogin handshake,
// or a telnet caller's log-on), the lowest free node of the board taken, its drop file written in
// the node's folder, and the door run on the connection in the board's game directory. Every
// connection ends in one log line: protocol, source address, and the refusal, or the board,
// caller, node and the door's ending.
#pragma once

#include <string>

#include "server/server_config.h"

namespace server {

enum class ServerProtocol { kRlogin, kTelnet };

// Serves the connection on standard input and output as server.cfg at `config_path` says;
// returns the exit code (0 for a connection served or refused, 1 for a configuration that cannot
// be read).
int RunServer(ServerProtocol protocol, const std::string& config_path);

// A caller accepted for a board, on the node taken.
struct NodeCall {
  const Board* board = nullptr;
  std::string name;         // the player's name as stored (caller_name.h)
  std::int32_t speed = 0;   // 0: unknown
  int node = 0;
  int line_fd = -1;
  bool telnet = false;
};

// The DOOR32.SYS of the call: the connection as the line (comm type 2 for a telnet caller whose
// session the server negotiated, 1 for a plain RLogin stream), the name as both real name and
// alias, the board's minutes, ANSI, the node.
std::string Door32SysText(const NodeCall& call);
// The door configuration file that reads it from `folder`.
std::string DoorConfigText(const NodeCall& call, const std::string& folder);

}  // namespace server
