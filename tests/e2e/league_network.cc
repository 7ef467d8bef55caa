/*
 * Runs one binkd process per node, each from a configuration file generated out of the lists that
 * Add, Link and OnArrival fill. Those calls belong before Start, which gives every node a port,
 * writes the files and launches the mailers one after another. The int that Add returns is the
 * node's position in nodes_, and links and hooks refer to nodes by it. Stop ends the processes
 * through the pid kept in each node, and the destructor calls it too. RunLeagueTool uses none of
 * this state: it runs the league tool once and waits for it.
 */
#include "tests/e2e/league_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "tests/e2e/background_program.h"
#include "tests/e2e/door_environment.h"
#include "tests/e2e/game_files.h"

namespace e2e {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string FindBinkd() {
  // Debian puts it in /usr/sbin, which an unprivileged user's PATH may lack.
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin", "/sbin", "/bin"}) {
    std::string path = std::string(folder) + "/binkd";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Whether `pid` (a child of this program) still runs; reaps it when it ended.
bool StillRuns(pid_t pid) {
  int status = 0;
  // Zero means the child exists and has not ended. Once it has been reaped, a further call gets -1
  // and still answers false, so asking again does no harm.
  return waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace

const std::string& BinkdProgram() {
  // The folders are searched on the first call only; later calls return the same answer, empty
  // included.
  static const std::string program = FindBinkd();
  return program;
}

MailerNetwork::MailerNetwork(std::string root) : root_(std::move(root)) {
  std::filesystem::create_directories(root_);
}

MailerNetwork::~MailerNetwork() { Stop(); }

int MailerNetwork::Add(const std::string& name, const std::string& address) {
  MailerNode node;
  node.name = name;
  node.address = address;
  node.root = root_ + "/" + name;
  for (const std::string& folder :
       {node.outbound(), node.inbound(), node.insecure_inbound(), node.root + "/tmp", node.spool()}) {
    std::filesystem::create_directories(folder);
  }
  const std::size_t at = address.find('@');
  const std::string domain = at == std::string::npos ? "fsxnet" : address.substr(at + 1);
  if (std::none_of(domains_.begin(), domains_.end(), [&](const Domain& known) { return known.name == domain; })) {
    // stoi stops at the colon: "2:250/10@fidonet" gives domain fidonet with zone 2. A later node
    // of a known domain leaves its zone as it is.
    domains_.push_back({domain, std::stoi(address)});
  }
  nodes_.push_back(node);
  return static_cast<int>(nodes_.size()) - 1;
}

void MailerNetwork::Link(int a, int b, const std::string& password) { links_.push_back({a, b, password}); }

void MailerNetwork::OnArrival(int node, const std::string& command, const std::string& pattern) {
  hooks_.push_back({node, command, pattern});
}

std::string MailerNetwork::Config(int index) const {
  const MailerNode& node = nodes_[static_cast<std::size_t>(index)];
  const std::string port = std::to_string(node.port);
  std::string config;
  for (const Domain& domain : domains_) {
    config += "domain " + domain.name + " " + node.outbound(domain.name) + " " + std::to_string(domain.zone) + "\n";
  }
  config +=
      "address " + node.address + "\n"
      "sysname \"" + node.name + "\"\n"
      "sysop \"Quizlord tests\"\n"
      "location \"loopback\"\n"
      "nodeinfo 115200,TCP,BINKP\n"
      "log " + node.log() + "\n"
      "loglevel 4\n"
      "conlog 0\n"
      "listen 127.0.0.1:" + port + "\n"
      "iport " + port + "\n"
      "pid-file " + node.root + "/binkd.pid\n"
      "inbound " + node.inbound() + "\n"
      "inbound-nonsecure " + node.insecure_inbound() + "\n"
      "temp-inbound " + node.root + "/tmp\n"
      // Polls every two seconds rather than binkd's minute, and a peer that was not there when
      // called is tried again soon instead of being held for many minutes.
      "rescan-delay 2\n"
      "call-delay 2\n"
      "try 50\n"
      "hold 5s\n";
  for (const Linked& link : links_) {
    if (link.a != index && link.b != index) continue;
    // A link is stored once and serves both ends: for a link of nodes 0 and 2, node 2's file names
    // node 0 as the peer, and node 0's file names node 2.
    const MailerNode& peer = nodes_[static_cast<std::size_t>(link.a == index ? link.b : link.a)];
    config += "node " + peer.address + " -md 127.0.0.1:" + std::to_string(peer.port) + " " + link.password + " c\n";
  }
  for (const Hook& hook : hooks_) {
    if (hook.node == index) config += "exec \"" + hook.command + "\" " + hook.pattern + "\n";
  }
  return config;
}

bool MailerNetwork::Start(std::string& why) {
  if (BinkdProgram().empty()) {
    why = "binkd is not installed";
    return false;
  }
  for (MailerNode& node : nodes_) node.port = UnusedLoopbackPort();
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The configurations name one another's ports, so all are written before any starts.
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      // Made here rather than in Add, because a domain brought by a later node also needs a folder
      // under the earlier ones.
      for (const Domain& domain : domains_) std::filesystem::create_directories(nodes_[i].outbound(domain.name));
      WriteFile(nodes_[i].root + "/binkd.cfg", Config(static_cast<int>(i)));
    }
    // Nodes start in order and the first failure ends the loop, so `started` is then the index of
    // the node that failed and the ones after it were not launched.
    std::size_t started = 0;
    while (started < nodes_.size() && StartNode(static_cast<int>(started))) ++started;
    if (started == nodes_.size()) return true;
    MailerNode& failed = nodes_[started];
    why = failed.name + "'s binkd does not listen on 127.0.0.1:" + std::to_string(failed.port) +
          "; its log:\n" + ReadFile(failed.log()) + ReadFile(failed.root + "/binkd.out");
    // Another port for it changes its peers' node lines: all start again.
    Stop();
    failed.port = UnusedLoopbackPort();
  }
  return false;
}

bool MailerNetwork::StartNode(int index) {
  MailerNode& node = nodes_[static_cast<std::size_t>(index)];
  // A log left by an earlier attempt could hold the very lines searched for below and decide this
  // start wrongly.
  std::filesystem::remove(node.log());
  node.pid = SpawnInOwnGroup({BinkdProgram(), node.root + "/binkd.cfg"}, node.root + "/binkd.out");
  if (node.pid < 0) return false;
  const std::string listening = "servmgr listen on 127.0.0.1:" + std::to_string(node.port);
  const auto until = steady_clock::now() + std::chrono::seconds(20);
  while (steady_clock::now() < until) {
    const std::string log = ReadFile(node.log());
    if (log.find(listening) != std::string::npos) return true;
    // A bind() message or an ended process settles the matter at once, without waiting out the 20
    // seconds. The pid stays set, so that Stop still deals with the process group.
    if (log.find("bind()") != std::string::npos || !StillRuns(node.pid)) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return false;
}

void MailerNetwork::StopNode(MailerNode& node) {
  // The guard matters because the pid is negated below: 0 would signal the test's own process
  // group, and -1 would turn into process 1.
  if (node.pid <= 0) return;
  kill(-node.pid, SIGTERM);
  const auto until = steady_clock::now() + std::chrono::seconds(5);
  while (StillRuns(node.pid) && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(10));
  // Whatever of the group is left (a session's process, an exec hook's command, or binkd itself
  // when it did not end in time).
  kill(-node.pid, SIGKILL);
  // Reaps binkd if the SIGKILL was needed; if StillRuns has already reaped it, this returns at
  // once with an error that can be ignored.
  waitpid(node.pid, nullptr, 0);
  node.pid = -1;
}

void MailerNetwork::Stop() {
  for (MailerNode& node : nodes_) StopNode(node);
}

std::string MailerNetwork::Logs() const {
  std::string logs;
  for (const MailerNode& node : nodes_) {
    logs += "--- " + node.name + "'s binkd log:\n" + ReadFile(node.log()) + "--- " + node.name +
            "'s binkd output:\n" + ReadFile(node.root + "/binkd.out");
  }
  return logs;
}

ToolRun RunLeagueTool(const std::vector<std::string>& args) {
  ToolRun run;
  int output[2];
  // Both ends close by themselves at execve, while the copies dup2 makes on 1 and 2 stay open for
  // the tool.
  if (pipe2(output, O_CLOEXEC) != 0) return run;
  std::vector<std::string> arguments = {QUIZLORD_LEAGUE_TOOL};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<std::string> variables = DoorEnvironment({});
  // Prepared before the fork, so that the child only has to call dup2, execve and _exit.
  std::vector<char*> argv = ExecList(arguments);
  std::vector<char*> envp = ExecList(variables);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], 1);
    dup2(output[1], 2);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. _exit leaves without running the test program's exit
    // handlers or flushing its buffered output a second time.
    _exit(127);
  }
  // While the parent held this end open, the read loop would never see the end of the output.
  close(output[1]);
  char buffer[4096];
  // The output is drained before waiting for the exit: a tool that wrote more than the pipe holds
  // would otherwise block for ever. An interrupted read is tried again.
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(output[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    // An exit code of 3 stays 3, and an end by SIGKILL (9) gives 137. When the fork failed, this
    // is skipped and the code stays -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return run;
}

}  // namespace e2e
