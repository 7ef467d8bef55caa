/*
 * Looks up, checks and adds password hashes in a text file of tab-separated lines, an empty string
 * standing for no hash. Known and Check read the file anew on each call. Register does the slow
 * hashing before it opens the file, then searches and appends within that one opening.
 */
#include "server/password_file.h"

#include "platform/server/server_system.h"

namespace server {

std::string FindPasswordHash(std::string_view text, std::string_view upper_name) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The last tab splits the line, so a name may itself hold tabs; the hash may not.
    const std::size_t tab = line.rfind('\t');
    if (tab != std::string_view::npos && line.substr(0, tab) == upper_name) return std::string(line.substr(tab + 1));
  }
  return {};
}

std::string PasswordLine(std::string_view upper_name, std::string_view hash) {
  return std::string(upper_name) + "\t" + std::string(hash) + "\n";
}

std::string PasswordFile::Hash(std::string_view upper_name) {
  std::string text;
  if (!platform::ReadWholeFile(path_, text, kMaxPasswordFileBytes)) return {};
  return FindPasswordHash(text, upper_name);
}

bool PasswordFile::Known(std::string_view upper_name) { return !Hash(upper_name).empty(); }

bool PasswordFile::Check(std::string_view upper_name, std::string_view password) {
  return platform::PasswordMatches(password, Hash(upper_name));
}

bool PasswordFile::Register(std::string_view upper_name, std::string_view password) {
  const std::string hash = platform::HashPassword(password);
  // An empty hash would be stored as a line that Known reads as no registration.
  if (hash.empty()) return false;
  platform::LockedTextFile file;
  std::string text;
  if (!file.Open(path_) || !file.ReadAll(text, kMaxPasswordFileBytes)) return false;
  if (!FindPasswordHash(text, upper_name).empty()) return false;  // another caller was first
  return file.Append(PasswordLine(upper_name, hash));
}

}  // namespace server
