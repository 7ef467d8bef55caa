/*
 * Reads the text of the server's settings line by line into a ServerConfig and stops at the first
 * line it cannot accept, with the line's number in the error. Words splits a line, and a
 * LineReader made for that one line picks the handler by the first word and checks the rest;
 * handlers report through Fail, whose false travels back up to ParseServerConfig. Which boards
 * share a game directory is worked out only after the last line, since a later line may name a
 * directory already used.
 */
#include "server/server_config.h"

#include <charconv>

#include "platform/text/upper_case.h"

namespace server {

namespace {

// The words of one line, split at blanks and tabs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = line.size();
    // Never empty, as `at` is on a character that is no blank; ParseServerConfig and PathLine rely
    // on this when they look at a word's first character.
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool IsAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A directory as the lines are compared: without the slashes at its end.
std::string_view Directory(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool Number(std::string_view word, int low, int high, int& value) {
  int parsed = 0;
  // from_chars takes no leading blank or '+' and reports overflow as an error; the test of `end`
  // turns away "12x", which would otherwise be read as 12. `value` is written only on success.
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
  if (error != std::errc() || end != word.data() + word.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

class LineReader {
 public:
  LineReader(std::vector<std::string_view> words, std::string& error) : words_(std::move(words)), error_(error) {}

  // Callers pass temporary strings, so the text has to be copied into error_ here.
  bool Fail(std::string_view text) {
    error_ = text;
    return false;
  }

  // The words after `from` are the options "nodes N" and "minutes M", each at most once.
  bool Options(std::size_t from, Board& board) {
    // A second "nodes" or "minutes" falls through to the last branch and is reported as not
    // understood.
    bool seen_nodes = false;
    bool seen_minutes = false;
    for (std::size_t i = from; i < words_.size(); i += 2) {
      const std::string_view name = words_[i];
      if (i + 1 == words_.size()) return Fail(std::string("'") + std::string(name) + "' needs a number after it");
      const std::string_view value = words_[i + 1];
      if (name == "nodes" && !seen_nodes) {
        seen_nodes = true;
        if (!Number(value, 1, kMaxNodes, board.nodes)) return Fail("nodes must be a number from 1 to 99");
      } else if (name == "minutes" && !seen_minutes) {
        seen_minutes = true;
        if (!Number(value, 1, kMaxMinutes, board.minutes)) return Fail("minutes must be a number from 1 to 32767");
      } else {
        return Fail(std::string("'") + std::string(name) + "' is not understood (nodes N, minutes M)");
      }
    }
    return true;
  }

  bool GameDirectory(std::string_view word, Board& board) {
    if (word.empty() || word[0] != '/') return Fail("the game directory must be an absolute path");
    // "/game/" and "/game" become the same text, which MarkSharedDirectories needs, as it compares
    // directories character by character.
    board.directory = Directory(word);
    return true;
  }

  bool BoardLine(ServerConfig& config) {
    if (words_.size() < 4) return Fail("expected: board TAG KEY DIR [nodes N] [minutes M]");
    Board board;
    const std::string_view tag = words_[1];
    if (tag.empty() || tag.size() > kMaxTagLength) return Fail("a board's tag is 1 to 8 letters or digits");
    for (char c : tag) {
      if (!IsAlphanumeric(c)) return Fail("a board's tag is 1 to 8 letters or digits");
    }
    for (const Board& other : config.boards) {
      // Case is ignored because stored names are in capitals: "SAM@Ab" and "SAM@AB" would be one
      // player.
      if (platform::SameIgnoringCase(other.tag, tag)) return Fail(std::string("board ") + std::string(tag) + " is given twice");
    }
    board.tag = tag;
    const std::string_view key = words_[2];
    if (key.size() < kMinKeyLength || key.size() > kMaxKeyLength) return Fail("a board's key is 8 to 64 characters");
    for (const Board& other : config.boards) {
      // IdentifyLink takes the first board whose key matches, so a second board with that key
      // could never be reached. The message names the boards but not the key.
      if (other.key == key) return Fail(std::string("board ") + std::string(tag) + " has the key of board " + other.tag);
    }
    board.key = key;
    if (!GameDirectory(words_[3], board) || !Options(4, board)) return false;
    config.boards.push_back(std::move(board));
    return true;
  }

  bool TelnetLine(ServerConfig& config) {
    if (config.has_telnet) return Fail("only one telnet line may be given");
    if (words_.size() < 2) return Fail("expected: telnet DIR [nodes N] [minutes M]");
    config.telnet.tag = kTelnetTag;
    if (!GameDirectory(words_[1], config.telnet) || !Options(2, config.telnet)) return false;
    config.has_telnet = true;
    return true;
  }

  bool PathLine(std::string& path, std::string_view what) {
    if (words_.size() != 2 || words_[1][0] != '/') return Fail(std::string("expected: ") + std::string(what) + " followed by an absolute path");
    path = words_[1];
    return true;
  }

  bool Read(ServerConfig& config) {
    const std::string_view setting = words_[0];
    if (setting == "board") return BoardLine(config);
    if (setting == "telnet") return TelnetLine(config);
    if (setting == "work") return PathLine(config.work_directory, "work");
    if (setting == "door") return PathLine(config.door, "door");
    return Fail(std::string("'") + std::string(setting) + "' is not a setting (board, telnet, work, door)");
  }

 private:
  std::vector<std::string_view> words_;
  std::string& error_;
};

void MarkSharedDirectories(ServerConfig& config) {
  std::vector<Board*> all;
  for (Board& board : config.boards) all.push_back(&board);
  if (config.has_telnet) all.push_back(&config.telnet);
  for (Board* a : all) {
    for (Board* b : all) {
      // Each pair is met in both orders, so marking `a` alone is enough.
      if (a != b && a->directory == b->directory) a->shares_directory = true;
    }
  }
}

}  // namespace

bool ParseServerConfig(std::string_view text, ServerConfig& config, std::string& error) {
  // Settings of an earlier call are dropped; after a failure config may still hold what the lines
  // read so far have set.
  config = ServerConfig();
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number is the one an editor shows.
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    std::string reason;
    if (!LineReader(std::move(words), reason).Read(config)) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
  }
  if (config.boards.empty() && !config.has_telnet) {
    error = "no board and no telnet line is given";
    return false;
  }
  MarkSharedDirectories(config);
  return true;
}

}  // namespace server
