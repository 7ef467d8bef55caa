/*
 * Runs a node in a child process and steers it over two pipes, one for one-letter commands and one
 * for one-letter replies. The child sends a reply for its first offer, then one for each command,
 * until it reads the end of the command pipe. Each side closes the pipe ends it does not use,
 * without which that end would never be seen.
 */
#include "tests/support/waiting_node.h"

#include <poll.h>
#include <unistd.h>

#include <memory>

#include "game/store/waiting_turns.h"
#include "tests/support/child_process.h"

namespace testing_support {

WaitingNode::WaitingNode(const PlayerRecord& record, int pid) {
  int commands[2], answers[2];
  if (pipe(commands) != 0 || pipe(answers) != 0) return;
  auto body = [=] {
    close(commands[1]);
    close(answers[0]);
    PlayerRecord turn = record;
    auto offer = std::make_unique<OfferedTurn>(GameFiles(), turn);
    char reply = offer->offered() ? 'O' : '-';
    if (write(answers[1], &reply, 1) != 1) return 1;
    char command;
    while (read(commands[0], &command, 1) == 1) {
      if (command == 'S') reply = offer->Saved() ? 'y' : 'n';
      if (command == 'W') offer->Withdraw();
      if (command == 'N') {
        // The old offer is destroyed before the next is constructed; a plain assignment would
        // construct the new one first.
        offer.reset();
        turn.Score += 1000;
        offer = std::make_unique<OfferedTurn>(GameFiles(), turn);
        reply = offer->offered() ? 'O' : '-';
      }
      if (write(answers[1], &reply, 1) != 1) return 1;
    }
    return 0;
  };
  pid_ = pid == 0 ? StartChild(body) : StartChildWithPid(pid, body);
  close(commands[0]);
  close(answers[1]);
  commands_ = commands[1];
  answers_ = answers[0];
}

WaitingNode::~WaitingNode() {
  close(commands_);
  close(answers_);
  if (pid_ > 0) Kill();
}

char WaitingNode::Ask(char command) const {
  // Replies pair with commands by order alone, so the first offer's reply has to be taken with
  // Ask(0) before any command is sent.
  if (command != 0 && write(commands_, &command, 1) != 1) return '?';
  pollfd waiting{answers_, POLLIN, 0};
  char reply = '?';
  if (poll(&waiting, 1, 10000) == 1 && read(answers_, &reply, 1) != 1) reply = '?';
  return reply;
}

void WaitingNode::Kill() {
  KillChild(pid_);
  WaitChild(pid_);
  // Keeps the destructor from killing the same number again, which another process may have by
  // then.
  pid_ = -1;
}

}  // namespace testing_support
