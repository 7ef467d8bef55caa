// A fresh temporary game directory, made the current directory for the life of the object,
// with the game's state, the door session and the local screen reset and program ends caught,
// plus helpers to write and read its files byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/store/player_file.h"
#include "game/store/question_bank.h"
#include "tests/support/fakes.h"

namespace testing_support {

class GameDirectory {
 public:
  GameDirectory();
  ~GameDirectory();
  GameDirectory(const GameDirectory&) = delete;
  GameDirectory& operator=(const GameDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

  // A player file of these records, in this order.
  void WritePlayers(const std::vector<PlayerRecord>& players) const;
  // The whole records of the player file (a partial record at the end is ignored).
  std::vector<PlayerRecord> ReadPlayers() const;
  void WriteBank(const std::string& name, const std::vector<QuestionRecord>& questions) const;
  // An options file of eight lines: the game end, "Y", and MaxMakeups 2.
  void WriteOptions(const std::string& game_end = "0") const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

PlayerRecord Player(const std::string& name, std::int32_t score, int year = 2026, int month = 12,
                    int day = 1);
QuestionRecord Question(const std::string& text);

// The exit code with which `body` ended the program, or -1 when it returned.
template <typename Body>
int ExitCodeOf(Body body) {
  try {
    body();
  } catch (const ProgramEnded& end) {
    return end.code;
  }
  return -1;
}

// Text that screen rows 1-25 hold (each row's 80 characters, rows joined by newlines).
std::string LocalScreenText();
// The screen row under the last "Runtime error N" line, trailing blanks removed.
std::string LineUnderRuntimeError();

}  // namespace testing_support
