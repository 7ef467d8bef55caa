// The league's rooms include downward only: the wire nothing of the league's, the mailer the
// wire, game/league's own files (league.cfg, the league's files and texts) the two, the board
// those, the hub all of them. A source that reaches up or sideways fails here, naming the
// include. (The rest of game/ below the league, such as its files, any room may include.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Room {
  const char* folder;                  // below game/league; "" for its own files
  std::vector<std::string> may_reach;  // the league's folders its includes may name
};

std::vector<std::string> UpwardIncludes(const std::filesystem::path& file, const Room& room) {
  std::vector<std::string> wrong;
  std::ifstream in(file);
  const std::string prefix = "#include \"game/";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const std::string path = line.substr(10, line.find('"', 10) - 10);
    const std::string folder = path.substr(0, path.rfind('/'));  // "game/league/wire", "game/data"...
    const bool league = folder == "game/league" || folder.rfind("game/league/", 0) == 0;
    if (league && std::find(room.may_reach.begin(), room.may_reach.end(), folder) == room.may_reach.end()) {
      wrong.push_back(file.filename().string() + ": " + path);
    }
  }
  return wrong;
}

TEST(LeagueRoomsTest, EachRoomIncludesOnlyTheRoomsBelowIt) {
  const std::string wire = "game/league/wire";
  const std::string mailer = "game/league/mailer";
  const std::string shared = "game/league";
  const std::string board = "game/league/board";
  const std::string hub = "game/league/hub";
  const Room rooms[] = {
      {"wire", {wire}},
      {"mailer", {wire, mailer}},
      {"", {wire, mailer, shared}},
      {"board", {wire, mailer, shared, board}},
      {"hub", {wire, mailer, shared, board, hub}},
  };
  const std::filesystem::path league = std::filesystem::path(QUIZLORD_SOURCE_DIR) / "game/league";
  for (const Room& room : rooms) {
    SCOPED_TRACE(std::string("room game/league/") + room.folder);
    int sources = 0;
    for (const auto& entry : std::filesystem::directory_iterator(league / room.folder)) {
      const std::string extension = entry.path().extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cc")) continue;
      ++sources;
      EXPECT_EQ(UpwardIncludes(entry.path(), room), std::vector<std::string>{});
    }
    EXPECT_GT(sources, 0) << "the room has no sources: moved?";
  }
}

}  // namespace
