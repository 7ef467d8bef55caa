// Test support for the game-play tests: a scratch directory, file fixtures, a keyboard that
// snapshots the local screen at every key read, and a base fixture that resets the game.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/store/player_file.h"
#include "game/store/question_bank.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

bool FileExists(const std::string& name);
// Every regular file of the current directory with its bytes, "name\n" + bytes, sorted by name.
std::string DirectorySnapshot();

PlayerRecord MakePlayer(const std::string& name, int month, int day, int year, std::int32_t score,
                        std::int16_t days_played = 1, std::int16_t makeups = 0);
std::string PlayerFileBytes(const std::vector<PlayerRecord>& players);
void WritePlayerFile(const std::vector<PlayerRecord>& players);
std::vector<PlayerRecord> ReadPlayerFile();

QuestionRecord MakeQuestion(const std::string& category, const std::string& question,
                            const std::string& clues, const std::string& answer);
void WriteQuestionBank(const std::string& name, const std::vector<QuestionRecord>& questions);
// The three banks of a turn: "Capital of France?" (b), "Water is wet." (T) and "Who wrote
// Hamlet?" (Shakespeare), each followed by the `more_...` questions.
void WriteTurnBanks(const std::vector<QuestionRecord>& more_multiple_choice = {},
                    const std::vector<QuestionRecord>& more_true_false = {},
                    const std::vector<QuestionRecord>& more_fill_in = {});

// `text` without its trailing blanks.
std::string TrimRight(std::string text);

// The local screen as text: one line per row, code page 437 as UTF-8.
std::string ScreenRow(int row);
std::string ScreenText(int first_row = 1, int last_row = 25);
// The text of `length` cells from (x, y).
std::string ScreenAt(int x, int y, int length);
// Attribute of a cell as foreground and background.
int ForegroundAt(int x, int y);
int BackgroundAt(int x, int y);

// A copy of the local screen's cells.
struct ScreenSnapshot {
  std::string video;  // 4000 bytes: character, attribute

  ScreenSnapshot();  // of the screen now
  std::string Row(int row) const;
  std::string At(int x, int y, int length) const;
  std::string Text(int first_row = 1, int last_row = 25) const;
  int Foreground(int x, int y) const;
  int Background(int x, int y) const;
};

// Keys typed in advance; every key read first copies the whole screen and may move the fake
// clock on by a fixed step.
class ScreenKeyboard : public FakeKeyboard {
 public:
  std::uint8_t ReadKey() override;

  FakeClock* clock = nullptr;
  std::uint64_t ms_per_key = 0;
  std::vector<ScreenSnapshot> screens;  // at each key read
};

// Resets the door session, the game state, the screen and the exit handling; runs in a scratch
// directory (TempDir) with a fake clock (22 Dec 2026, 10:00:00), the wait point sleeping on it,
// and a ScreenKeyboard.
class PlayTest : public ::testing::Test {
 protected:
  PlayTest();
  ~PlayTest() override;

  // Writes "options.cfg" with the given lines.
  void WriteOptions(const std::string& game_end, const std::string& allow_questions,
                    const std::string& ansi_path, const std::string& ascii_path,
                    const std::string& bbs_path, int max_makeups = 0);
  // The game of the play commands' tests in the current directory: ZED (5000 points, played
  // 12/21) and AMY (1000, 12/20), the turn banks with one more question each, the history, the
  // pointers at 0, a monthly game without submissions and its bulletins top.ans, .asc, .bbs.
  void WriteTwoPlayerGame();
  // Runs the main loop; the exit code when the program ended inside it, -1 when it returned.
  int RunMainLoop();

  TempDir directory;
  FakeClock clock;
  FakeSleeper sleeper{clock};
  ScreenKeyboard keyboard;
};

}  // namespace testing_support
