/*
 * Turns the configured bulletin names into paths and hands them to WriteLeagueBulletins in one
 * call.
 */
#include "game/play/league_bulletin_writer.h"

#include <cstddef>
#include <span>

#include "game/play/league_bulletins.h"

namespace {

// "C:x.ans" and "\x.ans" count as rooted and stay as written; "bulls\x.ans" is put under the game
// directory, and so is an empty name.
bool FromTheRoot(std::string_view path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

}  // namespace

void WriteConfiguredLeagueBulletins(const GameFiles& files, const LeagueConfig& config, const LeagueView& view) {
  String paths[kMaxLeagueBulletins];
  for (int i = 0; i < config.BulletinCount; ++i) {
    const std::string_view file = config.Bulletins[i].File.view();
    paths[i] = FromTheRoot(file) ? String(file) : files.Path(file);
  }
  WriteLeagueBulletins(files, std::span<const String>(paths, static_cast<std::size_t>(config.BulletinCount)), view);
}
