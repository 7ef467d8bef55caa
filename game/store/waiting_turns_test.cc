#include "game/store/waiting_turns.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/game_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/support/waiting_node.h"

namespace {

using testing_support::Player;
using testing_support::WaitingNode;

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

// A board with hundreds of nodes: every one waiting behind the lock goes into the one save.
TEST_F(WaitingTurnsTest, OneSaveTakesTheOffersOfHundredsOfWaitingNodes) {
  constexpr int kNodes = 300;
  std::vector<std::unique_ptr<WaitingNode>> nodes;
  std::vector<std::string> expected;
  for (int i = 0; i < kNodes; ++i) {
    const std::string name = "NODE" + std::to_string(1000 + i);
    nodes.push_back(std::make_unique<WaitingNode>(Player(name, i)));
    ASSERT_EQ(nodes.back()->Ask(), 'O') << name;
    expected.push_back(name + " " + std::to_string(i));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TakenNames(), expected);
  MarkWaitingTurnsSaved();
  for (const auto& node : nodes) ASSERT_EQ(node->Ask('S'), 'y');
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
