#include "game/data/waiting_turns.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/game_directory.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Player;

// A node in a child process that offers a turn and then waits, doing what the test tells it:
// 'S' answers whether its offer is saved ('y' or 'n'), 'W' withdraws it, 'N' withdraws it and
// offers the next turn; every command is answered once it is done. Given `pid`, the node runs
// with that process ID (of a node that ended), or not at all when it cannot be had.
class WaitingNode {
 public:
  explicit WaitingNode(const PlayerRecord& record, int pid = 0) {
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
          offer.reset();
          turn.Score += 1000;
          offer = std::make_unique<OfferedTurn>(GameFiles(), turn);
          reply = offer->offered() ? 'O' : '-';
        }
        if (write(answers[1], &reply, 1) != 1) return 1;
      }
      return 0;
    };
    pid_ = pid == 0 ? testing_support::StartChild(body) : testing_support::StartChildWithPid(pid, body);
    close(commands[0]);
    close(answers[1]);
    commands_ = commands[1];
    answers_ = answers[0];
  }
  ~WaitingNode() {
    close(commands_);
    close(answers_);
    if (pid_ > 0) testing_support::KillChild(pid_);
    if (pid_ > 0) testing_support::WaitChild(pid_);
  }

  // The node's answer to `command` (0 for the first, the offer's), or '?' when none came.
  char Ask(char command = 0) const {
    if (command != 0 && write(commands_, &command, 1) != 1) return '?';
    pollfd waiting{answers_, POLLIN, 0};
    char reply = '?';
    if (poll(&waiting, 1, 10000) == 1 && read(answers_, &reply, 1) != 1) reply = '?';
    return reply;
  }
  int pid() const { return pid_; }
  void Kill() {
    testing_support::KillChild(pid_);
    testing_support::WaitChild(pid_);
    pid_ = -1;
  }

 private:
  int pid_ = -1;
  int commands_ = -1;
  int answers_ = -1;
};

std::vector<std::string> TakenNames() {
  const WaitingTurns& turns = TakeWaitingTurns(GameFiles());
  std::vector<std::string> names;
  for (int i = 0; i < turns.Count; ++i) {
    names.push_back(std::string(turns.Records[i].Name.view()) + " " + std::to_string(turns.Records[i].Score));
  }
  std::sort(names.begin(), names.end());
  return names;
}

class WaitingTurnsTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(WaitingTurnsTest, ASaveTakesTheOffersOfWaitingNodesAndTellsThemOnceMarked) {
  WaitingNode ann(Player("ANN", 3000));
  WaitingNode bob(Player("BOB", 1000));
  ASSERT_EQ(ann.Ask(), 'O');
  ASSERT_EQ(bob.Ask(), 'O');
  EXPECT_EQ(TakenNames(), (std::vector<std::string>{"ANN 3000", "BOB 1000"}));
  EXPECT_EQ(ann.Ask('S'), 'n') << "saved before the save was done";
  MarkWaitingTurnsSaved();
  EXPECT_EQ(ann.Ask('S'), 'y');
  EXPECT_EQ(bob.Ask('S'), 'y');
  EXPECT_EQ(TakenNames(), std::vector<std::string>{}) << "a saved offer is taken again";
}

// Offers whose nodes no longer wait with them are left alone: a node killed after its offer, one
// that withdrew it to save its own turn, and a slot whose bytes do not pass their check (a write
// torn under a reader). Only the node still waiting is taken.
TEST_F(WaitingTurnsTest, OffersWhoseNodesNoLongerWaitWithThemAreNotTaken) {
  WaitingNode killed(Player("KILLED", 100));
  WaitingNode withdrawn(Player("WITHDRAWN", 200));
  WaitingNode torn(Player("TORN", 300));
  WaitingNode waiting(Player("WAITING", 400));
  for (const WaitingNode* node : {&killed, &withdrawn, &torn, &waiting}) ASSERT_EQ(node->Ask(), 'O');
  killed.Kill();
  ASSERT_EQ(withdrawn.Ask('W'), 'O');

  const std::string bytes = testing_support::ReadHostFile(kWaitingTurnsFile);
  const std::size_t name = bytes.find("TORN");
  ASSERT_NE(name, std::string::npos);
  const int fd = open(kWaitingTurnsFile, O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "B", 1, static_cast<off_t>(name)), 1);
  close(fd);

  EXPECT_EQ(TakenNames(), std::vector<std::string>{"WAITING 400"});
}

// A save took a node's offer; before it marked it saved, the node withdrew that offer and made
// its next one, in the same slot. The mark names the first offer and must not pass for the next.
TEST_F(WaitingTurnsTest, AMarkForAnEarlierOfferDoesNotPassForTheNextOne) {
  WaitingNode node(Player("ANN", 3000));
  ASSERT_EQ(node.Ask(), 'O');
  EXPECT_EQ(TakenNames(), std::vector<std::string>{"ANN 3000"});
  ASSERT_EQ(node.Ask('N'), 'O');
  MarkWaitingTurnsSaved();
  EXPECT_EQ(node.Ask('S'), 'n') << "the next turn passes for saved";
}

// A save took a node's offer; the node was killed before the save marked it saved, and a new node
// got the killed one's process ID, and with it the same slot. The late mark must not pass for the
// new node's offer, nor hide it from the next save.
TEST_F(WaitingTurnsTest, AMarkForAKilledNodesOfferDoesNotPassForANewNodeWithItsProcessId) {
  auto killed = std::make_unique<WaitingNode>(Player("ANN", 3000));
  ASSERT_EQ(killed->Ask(), 'O');
  EXPECT_EQ(TakenNames(), std::vector<std::string>{"ANN 3000"});
  const int pid = killed->pid();
  killed->Kill();
  WaitingNode reborn(Player("BOB", 1000), pid);
  if (reborn.pid() != pid) GTEST_SKIP() << "the process ID of an ended process cannot be had here (not root?)";
  ASSERT_EQ(reborn.Ask(), 'O');
  MarkWaitingTurnsSaved();
  EXPECT_EQ(reborn.Ask('S'), 'n') << "the new node's turn passes for saved";
  EXPECT_EQ(TakenNames(), std::vector<std::string>{"BOB 1000"});
}

}  // namespace
