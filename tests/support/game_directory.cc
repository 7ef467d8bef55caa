/*
 * Gives a test its own directory and a reset game, then writes and reads the game's files there.
 * The constructor changes state shared by the whole process (current directory, Game(), Door(),
 * terminator, local screen), so only one GameDirectory should live at a time. The destructor
 * restores the current directory and removes the files, but leaves the other state as the test
 * left it. Record files are built in memory at fixed offsets and written in one go; the screen
 * helpers read back what the game displayed.
 */
#include "tests/support/game_directory.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "door/session/door_session.h"
#include "game/session/game_state.h"
#include "platform/local/screen.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

GameDirectory::GameDirectory() : previous_(std::filesystem::current_path()) {
  path_ = MakeTempDirectory("quizlord-game");
  std::filesystem::current_path(path_);
  Game() = GameState{};
  Door() = DoorSession{};
  CatchProgramExit();
  // The screen is the program's one screen: cleared, so that what a test reads on it (a
  // "Runtime error" row) is what that test made the game write.
  platform::Screen& screen = platform::LocalScreen();
  // The window is widened to the whole screen first, since a smaller one left by an earlier test
  // would limit what ClearWindow clears.
  screen.SetWindow(1, 1, platform::Screen::kColumns, platform::Screen::kRows);
  screen.set_attribute(0x07);
  screen.ClearWindow();
}

GameDirectory::~GameDirectory() {
  // Steps out before the removal, so that the process is not left in a deleted directory.
  std::filesystem::current_path(previous_);
  RemoveTempDirectory(path_.string());
}

void GameDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string GameDirectory::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  // Throws so that a missing file is not mistaken for an empty one, which gives an empty string.
  if (!in) throw std::runtime_error("missing file " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool GameDirectory::Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

void GameDirectory::WritePlayers(const std::vector<PlayerRecord>& players) const {
  std::string bytes(players.size() * kPlayerRecordSize, '\0');
  for (std::size_t i = 0; i < players.size(); ++i) {
    // Record i starts at i * kPlayerRecordSize, with no header or separator; no players give an
    // empty file.
    EncodePlayerRecord(players[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kPlayerRecordSize);
  }
  Write("user.dat", bytes);
}

std::vector<PlayerRecord> GameDirectory::ReadPlayers() const {
  std::string bytes = Read("user.dat");
  std::vector<PlayerRecord> players;
  // The bound keeps the decoder inside the bytes: with two and a half records, the third start
  // fails the test and two are returned.
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    players.push_back(DecodePlayerRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at));
  }
  return players;
}

void GameDirectory::WriteBank(const std::string& name, const std::vector<QuestionRecord>& questions) const {
  std::string bytes(questions.size() * kQuestionRecordSize, '\0');
  for (std::size_t i = 0; i < questions.size(); ++i) {
    EncodeQuestionRecord(questions[i], reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kQuestionRecordSize);
  }
  Write(name, bytes);
}

void GameDirectory::WriteOptions(const std::string& game_end) const {
  // The blank third and seventh lines hold their places; dropping one would move the lines after
  // it up.
  Write("options.cfg", game_end + "\r\nY\r\n\r\nbull1.ans\r\nbull1.asc\r\nbull1.bbs\r\n\r\n2\r\n");
}

PlayerRecord Player(const std::string& name, std::int32_t score, int year, int month, int day) {
  PlayerRecord record;
  record.Name = name;
  record.Score = score;
  record.Year = static_cast<std::uint16_t>(year);
  record.Month = static_cast<std::uint16_t>(month);
  record.Day = static_cast<std::uint16_t>(day);
  return record;
}

// Each text field is built differently from `text`, so a test can tell when the game shows the
// wrong one.
QuestionRecord Question(const std::string& text) {
  QuestionRecord record;
  record.Category = "Test";
  record.Question = text;
  record.Clues = "clues of " + text;
  record.Answer = "answer of " + text;
  return record;
}

std::string LocalScreenText() {
  const platform::Screen& screen = platform::LocalScreen();
  std::string text;
  for (int y = 1; y <= platform::Screen::kRows; ++y) {
    // Rows are not trimmed, so positions are fixed: with 80 columns and the newline, row 2 starts
    // at index 81.
    for (int x = 1; x <= platform::Screen::kColumns; ++x) text += static_cast<char>(screen.CharAt(x, y));
    text += '\n';
  }
  return text;
}

std::string LineUnderRuntimeError() {
  const platform::Screen& screen = platform::LocalScreen();
  auto row_text = [&screen](int y) {
    std::string row;
    for (int x = 1; x <= platform::Screen::kColumns; ++x)
      row += static_cast<char>(screen.CharAt(x, y));
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is an empty
    // string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
  };
  // Goes upward to find the latest error first, and starts one row above the bottom so that row y
  // + 1 exists.
  for (int y = platform::Screen::kRows - 1; y >= 1; --y) {
    if (row_text(y).rfind("Runtime error ", 0) == 0) return row_text(y + 1);
  }
  return "<no run-time error on the screen>";
}

}  // namespace testing_support
