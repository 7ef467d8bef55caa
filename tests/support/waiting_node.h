// A node in a child process that offers a turn in waitturn.dat and then waits, for the tests of
// the saves that take the offers of waiting nodes.
#pragma once

#include "game/store/player_file.h"

namespace testing_support {

// The node does what the test tells it: 'S' answers whether its offer is saved ('y' or 'n'),
// 'W' withdraws it, 'N' withdraws it and offers the next turn (1000 points more); every command
// is answered once it is done. Given `pid`, the node runs with that process ID (of a node that
// ended), or not at all when it cannot be had (pid() then differs). The offer is made in the
// current directory's game files.
class WaitingNode {
 public:
  explicit WaitingNode(const PlayerRecord& record, int pid = 0);
  ~WaitingNode();  // kills the node
  WaitingNode(const WaitingNode&) = delete;
  WaitingNode& operator=(const WaitingNode&) = delete;

  // The node's answer to `command` (0 for the first, the offer's: 'O' offered, '-' not), or '?'
  // when none came.
  char Ask(char command = 0) const;
  int pid() const { return pid_; }
  void Kill();

 private:
  int pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
};

}  // namespace testing_support
