/*
 * Checks the name rules on boards built by hand: what PlayerName stores for a lone, a shared and a
 * telnet board, and that the sample names from two boards or from telnet do not meet. The first
 * test runs a table of sent and stored names, the second compares results with each other.
 */
#include "server/caller_name.h"

#include <gtest/gtest.h>

namespace {

server::Board MakeBoard(const char* tag, bool shared, bool telnet = false) {
  server::Board board;
  board.tag = tag;
  // An empty key marks the telnet line for PlayerName, which then adds no tag even in a shared
  // directory.
  board.key = telnet ? "" : "some-board-key";
  board.shares_directory = shared;
  return board;
}

TEST(CallerNameTest, BoardsSharingAGameKeepTheirCallersApartWithin25Characters) {
  struct Case {
    const char* name;
    server::Board board;
    std::string sent;
    std::string stored;
  };
  // GOLDMINE leaves 25 - 1 - 8 = 16 characters, so "Bartholomew Fitzgerald Jr" is cut after
  // "Fitz".
  const Case cases[] = {
      {"a board alone", MakeBoard("RETRO", false), "Rita Remote", "Rita Remote"},
      {"a shared game", MakeBoard("RETRO", true), "Rita Remote", "Rita Remote@RETRO"},
      {"cut to leave the tag room", MakeBoard("GOLDMINE", true), "Bartholomew Fitzgerald Jr", "Bartholomew Fitz@GOLDMINE"},
      {"cut before a blank", MakeBoard("ABCDEFGH", true), "Abcdefghijklmno Q", "Abcdefghijklmno@ABCDEFGH"},
      {"controls blanked and trimmed", MakeBoard("X1", true), " \tRita\x1bRemote \r\n", "Rita Remote@X1"},
      {"nothing left", MakeBoard("X1", true), "\r\n", ""},
      {"the telnet line keeps names as they are", MakeBoard("telnet", true, true), "Tess Telnet", "Tess Telnet"},
  };
  for (const Case& c : cases) {
    const std::string stored = server::PlayerName(c.sent, c.board);
    EXPECT_EQ(stored, c.stored) << c.name;
    EXPECT_LE(stored.size(), server::kStoredNameMax) << c.name;
  }
}

TEST(CallerNameTest, OneNameOnTwoBoardsIsTwoPlayersAndNoTelnetNameIsABoards) {
  const server::Board ab = MakeBoard("AB", true);
  const server::Board b = MakeBoard("B", true);
  EXPECT_NE(server::UpperName(server::PlayerName("Sam", ab)), server::UpperName(server::PlayerName("Sam", b)));
  // The last '@' tells the board, whatever the name holds.
  EXPECT_NE(server::PlayerName("x@A", b), server::PlayerName("x", ab));
  EXPECT_FALSE(server::IsTelnetName(server::PlayerName("Sam", b)));
  EXPECT_TRUE(server::IsTelnetName("Sam"));
  // One character over the limit of 25.
  EXPECT_FALSE(server::IsTelnetName(std::string(26, 'a')));
}

}  // namespace
