/*
 * Turns a caller's name as it was sent into the form stored for a player. PlayerName cleans first
 * and tags last: the length it cuts to already leaves room for the "@TAG", and a name with nothing
 * left never gets a tag.
 */
#include "server/caller_name.h"

#include "platform/text/upper_case.h"

namespace server {

namespace {

void TrimBlanks(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace

std::string CleanName(std::string_view name) {
  std::string clean(name);
  for (char& c : clean) {
    // As a signed char, a byte above 127 would be negative and pass for a control character.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = ' ';
  }
  TrimBlanks(clean);
  return clean;
}

std::string PlayerName(std::string_view sent, const Board& board) {
  std::string name = CleanName(sent);
  if (name.empty() || !board.shares_directory || board.key.empty()) return name;
  const std::size_t room = kStoredNameMax - 1 - board.tag.size();
  if (name.size() > room) {
    name.resize(room);
    TrimBlanks(name);
  }
  return name + "@" + board.tag;
}

bool IsTelnetName(std::string_view name) {
  return !name.empty() && name.size() <= kStoredNameMax && name.find('@') == std::string_view::npos;
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  platform::UpperCaseInPlace(upper.data(), upper.size());
  return upper;
}

}  // namespace server
