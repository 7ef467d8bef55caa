/*
 * Holds ParseServerConfig to one configuration that must parse, checked field by field, and to a
 * table of faulty texts that must fail with an exact message. The texts are literals handed
 * straight to the parser, and each parse starts from a fresh ServerConfig and error string, so no
 * case leans on another. Messages are compared whole: a change of wording or of a quoted limit in
 * the parser has to be made here too.
 */
#include "server/server_config.h"

#include <gtest/gtest.h>

namespace {

using server::ParseServerConfig;
using server::ServerConfig;

TEST(ServerConfigTest, BoardsAndTheTelnetLineWithTheirDefaultsAndSharedDirectories) {
  ServerConfig config;
  std::string error;
  // The text mixes what the parser must accept: a CR before the newline, an empty line, two blanks
  // or a tab between words, and the options in either order.
  ASSERT_TRUE(ParseServerConfig("# linked boards\n"
                                "board RETRO s3cret-retro /srv/games/main nodes 2\r\n"
                                "\n"
                                "board Gold  gold-key-123\t/srv/games/main/ minutes 30 nodes 8\n"
                                "board PIT pit-key-9876 /srv/games/pit\n"
                                "telnet /srv/games/pit\n"
                                "work /run/qs\n",
                                config, error))
      << error;
  // Fatal on a mismatch, because the checks below index boards 0 to 2.
  ASSERT_EQ(config.boards.size(), 3u);
  EXPECT_EQ(config.boards[0].tag, "RETRO");
  EXPECT_EQ(config.boards[0].key, "s3cret-retro");
  EXPECT_EQ(config.boards[0].nodes, 2);
  EXPECT_EQ(config.boards[0].minutes, 60);
  EXPECT_EQ(config.boards[1].directory, "/srv/games/main") << "a trailing slash names the same directory";
  EXPECT_EQ(config.boards[1].nodes, 8);
  EXPECT_EQ(config.boards[1].minutes, 30);
  EXPECT_EQ(config.boards[2].nodes, 4);
  EXPECT_TRUE(config.boards[0].shares_directory);
  EXPECT_TRUE(config.boards[1].shares_directory);
  EXPECT_TRUE(config.boards[2].shares_directory) << "with the telnet line";
  ASSERT_TRUE(config.has_telnet);
  EXPECT_TRUE(config.telnet.key.empty());
  EXPECT_EQ(config.work_directory, "/run/qs");
}

TEST(ServerConfigTest, EachMistakeNamesItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "no board and no telnet line is given"},
      {"# only a comment\n", "no board and no telnet line is given"},
      {"board A 12345678\n", "line 1: expected: board TAG KEY DIR [nodes N] [minutes M]"},
      {"board TOOLONGTAG 12345678 /g\n", "line 1: a board's tag is 1 to 8 letters or digits"},
      {"board A-B 12345678 /g\n", "line 1: a board's tag is 1 to 8 letters or digits"},
      {"board A short /g\n", "line 1: a board's key is 8 to 64 characters"},
      {"board A 12345678 games\n", "line 1: the game directory must be an absolute path"},
      {"board A 12345678 /g nodes 0\n", "line 1: nodes must be a number from 1 to 99"},
      {"board A 12345678 /g nodes 4x\n", "line 1: nodes must be a number from 1 to 99"},
      {"board A 12345678 /g minutes 0\n", "line 1: minutes must be a number from 1 to 32767"},
      {"board A 12345678 /g nodes\n", "line 1: 'nodes' needs a number after it"},
      {"board A 12345678 /g nodes 2 nodes 3\n", "line 1: 'nodes' is not understood (nodes N, minutes M)"},
      {"board A 12345678 /g colour 3\n", "line 1: 'colour' is not understood (nodes N, minutes M)"},
      {"board A 12345678 /g\n\nboard a 87654321 /h\n", "line 3: board a is given twice"},
      {"board A 12345678 /g\nboard B 12345678 /h\n", "line 2: board B has the key of board A"},
      {"telnet /g\ntelnet /h\n", "line 2: only one telnet line may be given"},
      {"telnet\n", "line 1: expected: telnet DIR [nodes N] [minutes M]"},
      {"telnet /g\nwork var\n", "line 2: expected: work followed by an absolute path"},
      {"port 513\n", "line 1: 'port' is not a setting (board, telnet, work, door)"},
  };
  for (const Case& c : cases) {
    ServerConfig config;
    std::string error;
    // The text is streamed so that a failure shows which row it was.
    EXPECT_FALSE(ParseServerConfig(c.text, config, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
