#include "server/server_run.h"

#include <cstdint>

#include "platform/line/serial_wire.h"
#include "platform/server/server_system.h"
#include "server/caller_name.h"
#include "server/password_file.h"
#include "server/rlogin_handshake.h"
#include "server/telnet_login.h"

namespace server {

namespace {

constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
constexpr int kSecurityLevel = 10;
constexpr int kAnsi = 1;
constexpr int kCommSerial = 1;  // a plain byte stream
constexpr int kCommTelnet = 2;

// The log line's beginning for the connection: "quizlord-server: rlogin 203.0.113.5:40112".
std::string LogPrefix(ServerProtocol protocol) {
  return std::string("quizlord-server: ") + (protocol == ServerProtocol::kRlogin ? "rlogin " : "telnet ") +
         platform::PeerAddress(platform::kConnectionFd);
}

// A connection turned away: one line to the caller (when there is one to send), the log line.
int Refuse(const std::string& prefix, std::string_view to_caller, std::string_view reason) {
  if (!to_caller.empty()) platform::SendAll(platform::kConnectionFd, to_caller);
  platform::LogLine(prefix + ": refused: " + std::string(reason));
  platform::FinishConnection(platform::kConnectionFd);
  return 0;
}

// What the caller is told, and what the log says, of each refused handshake. A connection closed
// during the handshake has nobody to tell.
struct HandshakeRefusalText {
  HandshakeRefusal refusal;
  std::string_view to_caller;
  std::string_view logged;
};
constexpr HandshakeRefusalText kHandshakeRefusals[] = {
    {HandshakeRefusal::kNotRlogin, "This is an RLogin game server: the connection did not begin as RLogin does.\r\n",
     "not an RLogin handshake"},
    {HandshakeRefusal::kFieldTooLong, "The RLogin log-on is longer than this server takes.\r\n",
     "handshake field too long"},
    {HandshakeRefusal::kTimedOut, "The RLogin log-on did not come within 10 seconds.\r\n", "handshake timed out"},
    {HandshakeRefusal::kClosed, "", "closed during the handshake"},
};

const HandshakeRefusalText& TextOf(HandshakeRefusal refusal) {
  for (const HandshakeRefusalText& text : kHandshakeRefusals) {
    if (text.refusal == refusal) return text;
  }
  return kHandshakeRefusals[3];
}

// Reads the handshake without taking a byte beyond it: what follows is the door's.
void ReadHandshake(RloginHandshake& handshake) {
  std::uint8_t bytes[512];
  while (handshake.state() == HandshakeState::kReading) {
    const long seen = platform::PeekWithin(platform::kConnectionFd, bytes, sizeof bytes, handshake.deadline_ms());
    if (seen == 0) handshake.Closed();
    if (seen > 0) {
      platform::Discard(platform::kConnectionFd, handshake.Feed(bytes, static_cast<std::size_t>(seen)));
    }
    handshake.Tick(platform::MonotonicMs());
  }
}

// The telnet caller's line for the log-on: the door's own telnet layer over the socket. The whole
// log-on must end within kLoginMs, so that nobody holds a node at the prompts for long.
class WireLoginLine : public LoginLine {
 public:
  WireLoginLine() : deadline_ms_(platform::MonotonicMs() + kLoginMs) {
    platform::ComposeLine(line_, platform::kConnectionFd, 1, platform::LineProtocol::kTelnet);
  }

  void Write(std::string_view text) override {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint64_t deadline = platform::MonotonicMs() + kSendMs;
    std::size_t done = 0;
    while (done < text.size() && line_.wire.Carrier()) {
      done += line_.wire.Write(bytes + done, text.size() - done);
      if (done < text.size() && !platform::WaitToWrite(platform::kConnectionFd, deadline)) return;
    }
    while (line_.wire.Holding() && !line_.wire.SendHeld()) {
      if (!platform::WaitToWrite(platform::kConnectionFd, deadline)) return;
    }
  }

  bool ReadKey(std::uint8_t& key, int timeout_ms) override {
    std::uint64_t deadline = platform::MonotonicMs() + static_cast<std::uint64_t>(timeout_ms);
    if (deadline > deadline_ms_) deadline = deadline_ms_;
    while (next_ == count_) {
      if (!line_.wire.Carrier()) return false;
      next_ = 0;
      count_ = line_.wire.Read(keys_, sizeof keys_);
      if (count_ > 0) break;
      if (!platform::WaitToRead(platform::kConnectionFd, deadline)) return false;
    }
    key = keys_[next_++];
    return true;
  }

 private:
  static constexpr std::uint64_t kLoginMs = 3 * 60 * 1000;
  static constexpr std::uint64_t kSendMs = 10000;  // a caller who reads nothing for so long is gone

  std::uint64_t deadline_ms_;
  platform::LineStack line_;
  std::uint8_t keys_[256] = {};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

// Takes the lowest free node of `board`: its lock held (by this process and the door after it)
// for as long as the call lasts. 0 when all are busy.
int TakeNode(const ServerConfig& config, const Board& board, std::string& folder) {
  for (int node = 1; node <= board.nodes; ++node) {
    folder = config.work_directory + "/" + board.tag + "/node" + std::to_string(node);
    if (!platform::MakePrivateDirectories(folder)) return 0;
    if (platform::HoldLock(folder + "/node.lck") >= 0) return node;
  }
  return 0;
}

std::string DoorProgram(const ServerConfig& config) {
  return config.door.empty() ? platform::OwnDirectory() + "/quizlord" : config.door;
}

// Takes the call's node (NodeCall::node, its folder in `folder`); false, with the busy line to the
// caller and the log line, when all of the board's nodes are taken. `who` names the caller when
// known.
bool TakeNodeOrTellBusy(const ServerConfig& config, const std::string& who, NodeCall& call, std::string& folder) {
  call.node = TakeNode(config, *call.board, folder);
  if (call.node != 0) return true;
  const std::string busy = "All " + std::to_string(call.board->nodes) + " nodes are busy, try again in a few minutes.\r\n";
  platform::SendAll(platform::kConnectionFd, busy);
  platform::LogLine(who + ": all nodes busy");
  platform::FinishConnection(platform::kConnectionFd);
  return false;
}

// The call on its node: drop file, door, log line.
int RunCall(const ServerConfig& config, const std::string& prefix, NodeCall& call, const std::string& folder) {
  const std::string who = prefix + ": board " + call.board->tag + ": caller " + call.name;
  const std::string on_node = who + ": node " + std::to_string(call.node);
  call.line_fd = platform::DetachConnection();
  const std::string config_file = folder + "/DOOR32.CFG";
  if (call.line_fd < 0 || !platform::WritePrivateFile(folder + "/DOOR32.SYS", Door32SysText(call)) ||
      !platform::WritePrivateFile(config_file, DoorConfigText(call, folder))) {
    platform::LogLine(on_node + ": cannot write the drop file in " + folder);
    return 0;
  }
  platform::DoorStart start;
  start.program = DoorProgram(config);
  start.arguments = {config_file, "/N" + std::to_string(call.node)};
  start.directory = call.board->directory;
  start.line_fd = call.line_fd;
  if (!call.telnet) start.environment.push_back("QUIZLORD_COM1=rlogin-fd:" + std::to_string(call.line_fd));
  std::string ending;
  if (!platform::RunDoor(start, ending)) {
    platform::LogLine(on_node + ": cannot start " + start.program);
    return 0;
  }
  platform::LogLine(on_node + ": ended: " + ending);
  return 0;
}

int ServeRlogin(const ServerConfig& config, const std::string& prefix) {
  RloginHandshake handshake(platform::MonotonicMs());
  ReadHandshake(handshake);
  if (handshake.state() == HandshakeState::kRefused) {
    const HandshakeRefusalText& text = TextOf(handshake.refusal());
    return Refuse(prefix, text.to_caller, text.logged);
  }
  const Link link = IdentifyLink(handshake, config.boards);
  if (link.refusal == LinkRefusal::kWrongKey) {
    return Refuse(prefix, "This board is not linked to this game server.\r\n", "wrong key");
  }
  if (link.refusal == LinkRefusal::kNoName) {
    return Refuse(prefix, "The RLogin log-on gives no caller name.\r\n", "no caller name");
  }
  platform::SendAll(platform::kConnectionFd, std::string_view("\0", 1));
  NodeCall call;
  call.board = &config.boards[static_cast<std::size_t>(link.board)];
  call.name = PlayerName(link.caller, *call.board);
  call.speed = link.speed;
  std::string folder;
  if (!TakeNodeOrTellBusy(config, prefix + ": board " + call.board->tag + ": caller " + call.name, call, folder)) return 0;
  return RunCall(config, prefix, call, folder);
}

int ServeTelnet(const ServerConfig& config, const std::string& prefix) {
  if (!config.has_telnet) return Refuse(prefix, "This game server takes no telnet callers.\r\n", "no telnet line in server.cfg");
  // The node first, so that a caller learns it is busy before typing a password; it is held
  // through the log-on.
  NodeCall call;
  call.board = &config.telnet;
  call.telnet = true;
  std::string folder;
  if (!TakeNodeOrTellBusy(config, prefix + ": board " + call.board->tag, call, folder)) return 0;
  Login login;
  {
    WireLoginLine line;
    PasswordFile book(config.telnet.directory);
    login = RunTelnetLogin(line, book);
  }
  switch (login.result) {
    case LoginResult::kLoggedOn:
    case LoginResult::kRegistered:
      break;
    case LoginResult::kWrongPasswords:
      return Refuse(prefix, "", "caller " + login.name + ": wrong passwords");
    case LoginResult::kNotStored:
      return Refuse(prefix, "", "caller " + login.name + ": the password file cannot be written");
    case LoginResult::kGone:
      return Refuse(prefix, "", "gone during the log-on");
  }
  call.name = login.name;
  return RunCall(config, prefix, call, folder);
}

}  // namespace

std::string Door32SysText(const NodeCall& call) {
  const auto line = [](const std::string& text) { return text + "\r\n"; };
  std::string text;
  text += line(std::to_string(call.telnet ? kCommTelnet : kCommSerial));
  text += line(std::to_string(call.line_fd));
  text += line(std::to_string(call.speed));
  text += line("Quizlord game server");
  text += line("0");  // the BBS's user record: none
  text += line(call.name);
  text += line(call.name);
  text += line(std::to_string(kSecurityLevel));
  text += line(std::to_string(call.board->minutes));
  text += line(std::to_string(kAnsi));
  text += line(std::to_string(call.node));
  return text;
}

std::string DoorConfigText(const NodeCall& call, const std::string& folder) {
  // The BBS type, the drop file's folder, the board's name, no sysop among the callers, no locked
  // speed.
  return "DOOR32\r\n" + folder + "/\r\n" + call.board->tag + "\r\n\r\n0\r\n";
}

int RunServer(ServerProtocol protocol, const std::string& config_path) {
  platform::StartLog();
  std::string text;
  if (!platform::ReadWholeFile(config_path, text, kMaxConfigBytes)) {
    platform::LogLine("quizlord-server: cannot read " + config_path);
    return 1;
  }
  ServerConfig config;
  std::string error;
  if (!ParseServerConfig(text, config, error)) {
    platform::LogLine("quizlord-server: " + config_path + ": " + error);
    return 1;
  }
  const std::string prefix = LogPrefix(protocol);
  return protocol == ServerProtocol::kRlogin ? ServeRlogin(config, prefix) : ServeTelnet(config, prefix);
}

}  // namespace server
