// A FidoNet-style network on loopback for the league's end-to-end tests: one binkd mailer per
// node, each in a folder of its own (outbound, secure and non-secure inbound, temporary inbound,
// the league's spool), listening on a port picked free at run time, linked to the others by
// password-protected sessions, polling its outbound every two seconds. And the league tool, run
// as a sysop or the mailer's exec hook runs it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// binkd's program, found in the folders Debian and other systems put it in; empty when it is not
// installed.
const std::string& BinkdProgram();

struct MailerNode {
  std::string name;     // a word, for the mailer's system name and the failure messages
  std::string address;  // "21:1/100@fsxnet"
  std::string root;     // its folder
  int port = 0;
  pid_t pid = -1;  // its binkd, the leader of a process group of its own; -1 when not running

  // The outbound of fsxnet's zone 21, and of another domain's default zone.
  std::string outbound() const { return root + "/out"; }
  std::string outbound(const std::string& domain) const {
    return domain == "fsxnet" ? outbound() : root + "/" + domain + "-out";
  }
  std::string inbound() const { return root + "/in"; }
  std::string insecure_inbound() const { return root + "/in-unsec"; }
  std::string spool() const { return root + "/spool"; }
  std::string log() const { return root + "/binkd.log"; }
};

class MailerNetwork {
 public:
  // The nodes' folders go under `root` (made when missing).
  explicit MailerNetwork(std::string root);
  ~MailerNetwork();  // Stop()
  MailerNetwork(const MailerNetwork&) = delete;
  MailerNetwork& operator=(const MailerNetwork&) = delete;

  // A node, its folders made; its index. Its address's domain (given, as "21:1/100@fsxnet" or
  // "2:250/10@fidonet") is known to every node's mailer, with the zone of the first node in it as
  // the domain's default; fsxnet's is 21.
  int Add(const std::string& name, const std::string& address);
  // A session password between two nodes: each lists the other, calls it for crash mail, and
  // puts what it receives from it in the secure inbound.
  void Link(int a, int b, const std::string& password);
  // After a session that brought a file matching `pattern` ("*.qlb"), `node`'s binkd runs
  // `command`.
  void OnArrival(int node, const std::string& command, const std::string& pattern);

  // Writes every node's binkd.cfg and starts its binkd; true once each listens on its port.
  // False, `why` telling which did not and its log, after a few tries with other ports.
  bool Start(std::string& why);
  // Ends every binkd started, with the processes each forked (its sessions, its exec hooks): by
  // the process group, SIGTERM and then SIGKILL; each reaped. Safe to call more than once.
  void Stop();

  const MailerNode& node(int index) const { return nodes_[static_cast<std::size_t>(index)]; }
  // Every node's log, for a failure's message.
  std::string Logs() const;

 private:
  struct Domain {
    std::string name;
    int zone;
  };
  struct Linked {
    int a, b;
    std::string password;
  };
  struct Hook {
    int node;
    std::string command, pattern;
  };
  std::string Config(int index) const;
  // Starts `index`'s binkd; whether it listens within a generous bound.
  bool StartNode(int index);
  void StopNode(MailerNode& node);

  std::string root_;
  std::vector<MailerNode> nodes_;
  std::vector<Domain> domains_ = {{"fsxnet", 21}};
  std::vector<Linked> links_;
  std::vector<Hook> hooks_;
};

struct ToolRun {
  int code = -1;       // its exit code, 128 + the signal when one ended it
  std::string output;  // standard output and standard error, as they came
};

// Runs the league tool (quizlord-league) with `args`, its standard output and error collected.
ToolRun RunLeagueTool(const std::vector<std::string>& args);

}  // namespace e2e
