// quizlord-server: the door game server. Serves one connection on standard input and output
// (from systemd's socket units, inetd or xinetd): `quizlord-server rlogin` for a board's RLogin
// link, `quizlord-server telnet` for a direct telnet caller; `--config FILE` names server.cfg.
#include <cstdio>
#include <cstring>
#include <string>

#include "server/server_config.h"
#include "server/server_run.h"

namespace {

constexpr char kUsage[] =
    "usage: quizlord-server rlogin|telnet [--config FILE]\n"
    "Serves one connection on standard input and output (systemd socket activation, inetd);\n"
    "FILE is the configuration, /etc/quizlord/server.cfg by default.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string config = server::kDefaultConfigPath;
  const char* mode = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (mode == nullptr && (std::strcmp(argv[i], "rlogin") == 0 || std::strcmp(argv[i], "telnet") == 0)) {
      mode = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (mode == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const server::ServerProtocol protocol =
      std::strcmp(mode, "rlogin") == 0 ? server::ServerProtocol::kRlogin : server::ServerProtocol::kTelnet;
  return server::RunServer(protocol, config);
}
