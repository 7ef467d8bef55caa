// Several nodes saving into one directory, and saves cut off by a kill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "tests/support/child_process.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"

namespace {

using testing_support::GameDirectory;
using testing_support::Player;
using testing_support::StartChild;
using testing_support::WaitChild;

// One caller's turn as the game plays it: load, add points, save.
void PlayTurnAs(const std::string& name, std::int32_t points) {
  Game() = GameState{};
  Door().UserName = name;
  LoadGameData();
  Game().Player.Score += points;
  Game().Player.DaysPlayed += 1;
  SavePlayer();
}

// Every name at most once, scores in descending order.
void ExpectSortedAndUnique(const std::vector<PlayerRecord>& players) {
  std::map<std::string, int> seen;
  for (std::size_t i = 0; i < players.size(); ++i) {
    EXPECT_EQ(++seen[std::string(players[i].Name.view())], 1) << players[i].Name.view();
    if (i > 0) {
      EXPECT_GE(players[i - 1].Score, players[i].Score) << "at record " << i;
    }
  }
}

class ConcurrentSaveTest : public ::testing::Test {
 protected:
  ConcurrentSaveTest() { dir.WriteOptions(); }
  testing_support::FakeClock clock;
  GameDirectory dir;
};

TEST_F(ConcurrentSaveTest, TwoNodesSavingAtOnceLoseNoPlayerAndNoPoints) {
  constexpr int kPlayersPerNode = 8;
  constexpr int kTurnsPerNode = 150;
  auto node = [](char prefix) {
    return [prefix] {
      for (int turn = 0; turn < kTurnsPerNode; ++turn) {
        PlayTurnAs(std::string(1, prefix) + std::to_string(turn % kPlayersPerNode), 1 + turn);
      }
      return 0;
    };
  };
  int first = StartChild(node('A'));
  int second = StartChild(node('B'));
  ASSERT_EQ(WaitChild(first), 0);
  ASSERT_EQ(WaitChild(second), 0);

  std::vector<PlayerRecord> players = dir.ReadPlayers();
  EXPECT_EQ(dir.Read("user.dat").size() % kPlayerRecordSize, 0u);
  ASSERT_EQ(players.size(), 2u * kPlayersPerNode);
  ExpectSortedAndUnique(players);
  // Each player was saved only by its own node, so its points are the sum of its turns.
  for (const PlayerRecord& player : players) {
    const int index = std::stoi(std::string(player.Name.view().substr(1)));
    std::int32_t expected = 0;
    int turns = 0;
    for (int turn = index; turn < kTurnsPerNode; turn += kPlayersPerNode) {
      expected += 1 + turn;
      ++turns;
    }
    EXPECT_EQ(player.Score, expected) << player.Name.view();
    EXPECT_EQ(player.DaysPlayed, turns) << player.Name.view();
  }
}

TEST_F(ConcurrentSaveTest, AKilledSaveLeavesACompleteSortedPlayerFile) {
  constexpr int kSeededPlayers = 300;
  std::vector<PlayerRecord> seeded;
  for (int i = 0; i < kSeededPlayers; ++i) seeded.push_back(Player("SEED" + std::to_string(i), 100000 - i * 10));
  dir.WritePlayers(seeded);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  const std::int64_t seeded_total = std::int64_t{100000} * kSeededPlayers - 10 * (kSeededPlayers - 1) * kSeededPlayers / 2;
  std::int64_t gained = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    int child = StartChild([round, &saved] {
      for (int turn = 0;; ++turn) {
        PlayTurnAs("SEED" + std::to_string((round * 7 + turn) % kSeededPlayers), 37);
        if (turn == 0) {
          char byte = 1;
          if (write(saved[1], &byte, 1) != 1) return 1;
        }
      }
      return 0;
    });
    close(saved[1]);
    // The kill falls at a random point of the saves after the first one, which is waited for.
    char byte = 0;
    ASSERT_EQ(read(saved[0], &byte, 1), 1) << "the child ended before its first save";
    close(saved[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    testing_support::KillChild(child);
    ASSERT_EQ(WaitChild(child), 128 + 9);

    const std::string bytes = dir.Read("user.dat");
    ASSERT_EQ(bytes.size(), kSeededPlayers * kPlayerRecordSize);
    std::vector<PlayerRecord> players = dir.ReadPlayers();
    ExpectSortedAndUnique(players);
    std::int64_t total = 0;
    for (const PlayerRecord& player : players) total += player.Score;
    // Every save adds 37 points to one player: whole saves only.
    gained = total - seeded_total;
    ASSERT_EQ(gained % 37, 0);
  }
  // Each child's first save was whole before the kill.
  EXPECT_GE(gained, 37 * 60);
}

}  // namespace
