#include "game/store/game_files.h"

namespace {

bool EndsInSeparator(const String& directory) {
  if (directory.empty()) return true;
  const char last = directory.back();
  return last == '\\' || last == '/' || (directory.size() == 2 && last == ':');
}

}  // namespace

GameFiles::GameFiles(std::string_view directory) {
  too_long_ = directory.size() > kMaxDirectory;
  if (!too_long_) directory_ = directory;
}

String GameFiles::Path(std::string_view name) const {
  // A NUL byte makes a name that no file operation maps: they all report path not found.
  if (too_long_) return String(std::string_view("\0", 1));
  String path = directory_;
  if (!EndsInSeparator(directory_)) path.Append('/');
  path.Append(name);
  return path;
}
