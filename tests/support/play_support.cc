/*
 * Gives game tests a known world: files written in the game's own record formats, a screen that
 * can be read back as text, and a fixture that resets the global state. A test writes its files,
 * queues keys on the keyboard and runs the main loop, then checks the files, the current screen or
 * the snapshots taken at the key reads. File helpers use names relative to the current directory,
 * which the fixture's scratch directory supplies. The door session, game state, screen and exit
 * handling are shared globals, so the fixture's constructor must run before any of them is used.
 */
#include "tests/support/play_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "door/multitask/multitasker.h"
#include "door/session/door_session.h"
#include "game/session/game_state.h"
#include "game/shell/main_loop.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"
#include "tests/support/screen_fixture.h"

namespace testing_support {

namespace fs = std::filesystem;

bool FileExists(const std::string& name) { return fs::exists(name); }

std::string DirectorySnapshot() {
  std::vector<std::string> names;
  // Looks at this directory only, not below it. The iterator's order is unspecified, hence the
  // sort: two snapshots of unchanged files compare equal.
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::string snapshot;
  for (const std::string& name : names) snapshot += name + "\n" + ReadHostFile(name) + "\n";
  return snapshot;
}

PlayerRecord MakePlayer(const std::string& name, int month, int day, int year, std::int32_t score,
                        std::int16_t days_played, std::int16_t makeups) {
  PlayerRecord p;
  p.Name = name;
  p.Month = static_cast<std::uint16_t>(month);
  p.Day = static_cast<std::uint16_t>(day);
  p.Year = static_cast<std::uint16_t>(year);
  p.Score = score;
  p.DaysPlayed = days_played;
  p.MakeupsToday = makeups;
  return p;
}

std::string PlayerFileBytes(const std::vector<PlayerRecord>& players) {
  std::string bytes;
  for (const PlayerRecord& p : players) {
    // Zeroed for each player, so a byte the encoder leaves alone is 0 and never a remnant of the
    // player before.
    std::uint8_t record[kPlayerRecordSize] = {};
    EncodePlayerRecord(p, record);
    bytes.append(reinterpret_cast<const char*>(record), kPlayerRecordSize);
  }
  return bytes;
}

void WritePlayerFile(const std::vector<PlayerRecord>& players) {
  WriteHostFile("user.dat", PlayerFileBytes(players));
}

std::vector<PlayerRecord> ReadPlayerFile() {
  std::string bytes = ReadHostFile("user.dat");
  std::vector<PlayerRecord> players;
  // Steps by whole records; a shorter remainder at the end is ignored, and an empty file gives no
  // players.
  for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
    players.push_back(DecodePlayerRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + at)));
  }
  return players;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

QuestionRecord MakeQuestion(const std::string& category, const std::string& question,
                            const std::string& clues, const std::string& answer) {
  QuestionRecord q;
  q.Category = category;
  q.Question = question;
  q.Clues = clues;
  q.Answer = answer;
  return q;
}

void WriteQuestionBank(const std::string& name, const std::vector<QuestionRecord>& questions) {
  std::string bytes;
  for (const QuestionRecord& q : questions) {
    std::uint8_t record[kQuestionRecordSize] = {};
    EncodeQuestionRecord(q, record);
    bytes.append(reinterpret_cast<const char*>(record), kQuestionRecordSize);
  }
  WriteHostFile(name, bytes);
}

namespace {

void AppendCell(std::uint8_t ch, std::string& out) { out += Cp437Glyph(ch); }

}  // namespace

// Copies the bytes, so later output to the screen does not change a snapshot already taken.
ScreenSnapshot::ScreenSnapshot()
    : video(reinterpret_cast<const char*>(platform::LocalScreen().video_memory()),
            platform::Screen::kBytes) {}

// Coordinates count from 1. The text stops at the right edge: 10 cells from x = 78 give only
// columns 78, 79 and 80. A glyph may take several bytes in UTF-8, so the result can be longer than
// `length`.
std::string ScreenSnapshot::At(int x, int y, int length) const {
  std::string text;
  for (int i = 0; i < length && x + i <= platform::Screen::kColumns; ++i) {
    // A row is 80 cells of two bytes, so the character at (3, 2) is at 160 + 4 = 164 and its
    // attribute at 165.
    std::size_t offset = static_cast<std::size_t>((y - 1) * 160 + (x + i - 1) * 2);
    AppendCell(static_cast<std::uint8_t>(video[offset]), text);
  }
  return text;
}

std::string ScreenSnapshot::Row(int row) const { return At(1, row, platform::Screen::kColumns); }

std::string ScreenSnapshot::Text(int first_row, int last_row) const {
  std::string text;
  for (int row = first_row; row <= last_row; ++row) text += Row(row) + "\n";
  return text;
}

int ScreenSnapshot::Foreground(int x, int y) const {
  // The low four bits of the attribute byte: 0x1E gives 14 here and 1 as background.
  return static_cast<std::uint8_t>(video[static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2 + 1)]) & 0x0F;
}

int ScreenSnapshot::Background(int x, int y) const {
  // Keeps all four high bits, so an attribute of 0x9F gives 9 and not 1.
  return (static_cast<std::uint8_t>(video[static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2 + 1)]) >> 4) & 0x0F;
}

// Each of these shorthands copies the whole screen as it is now; for several checks of one moment,
// take one ScreenSnapshot and ask it.
std::string ScreenAt(int x, int y, int length) { return ScreenSnapshot().At(x, y, length); }
std::string ScreenRow(int row) { return ScreenSnapshot().Row(row); }
std::string ScreenText(int first_row, int last_row) { return ScreenSnapshot().Text(first_row, last_row); }
int ForegroundAt(int x, int y) { return ScreenSnapshot().Foreground(x, y); }
int BackgroundAt(int x, int y) { return ScreenSnapshot().Background(x, y); }

std::uint8_t ScreenKeyboard::ReadKey() {
  // The copy comes before the clock moves and the key is taken, so screens[n] is what stood on the
  // screen when key n, from 0, was asked for.
  screens.emplace_back();
  if (clock != nullptr && ms_per_key != 0) clock->Advance(ms_per_key);
  return FakeKeyboard::ReadKey();
}

void WriteTurnBanks(const std::vector<QuestionRecord>& more_multiple_choice,
                    const std::vector<QuestionRecord>& more_true_false,
                    const std::vector<QuestionRecord>& more_fill_in) {
  // `more` only refers to the caller's vectors, which outlive this table.
  const struct {
    const char* name;
    QuestionRecord first;
    const std::vector<QuestionRecord>& more;
  } banks[] = {
      {"mques.dat", MakeQuestion("Geography", "Capital of France?", "a) b) c) d)", "b"), more_multiple_choice},
      {"tques.dat", MakeQuestion("Science", "Water is wet.", "T or F", "T"), more_true_false},
      {"fques.dat", MakeQuestion("Literature", "Who wrote Hamlet?", "***********", "Shakespeare"), more_fill_in},
  };
  for (const auto& bank : banks) {
    // The fixed question is record 0 of its bank; the caller's questions follow from record 1 in
    // their order.
    std::vector<QuestionRecord> questions{bank.first};
    questions.insert(questions.end(), bank.more.begin(), bank.more.end());
    WriteQuestionBank(bank.name, questions);
  }
}

PlayTest::PlayTest() {
  // Must precede any game code that may end the program: RunMainLoop depends on the end arriving
  // as a ProgramEnded exception.
  CatchProgramExit();
  // Fresh objects replace what an earlier test left in the globals; the fields below are then set
  // on top of their defaults.
  Door() = DoorSession{};
  Game() = GameState{};
  MultitaskerKind = kMultitaskerHostOs;
  DoorSession& door = Door();
  door.UserName = "Jane Player";
  door.SysopName = "The Sysop";
  door.BbsName = "Test BBS";
  door.AnsiEnabled = true;
  door.BaudRate = 0;
  door.MinutesAllowed = 60;
  // The session starts at the fake clock's time, so time used counts from zero and grows only as
  // that clock is moved.
  platform::TimeOfDay now = clock.Now();
  door.StartTime = {static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
                    static_cast<std::int16_t>(now.second)};
  platform::Screen& screen = platform::LocalScreen();
  // The window covers all 25 rows for the clearing, so that rows 24 and 25 lose old text too, and
  // is then narrowed to the 23 rows the test starts with.
  screen.SetWindow(1, 1, 80, 25);
  screen.set_attribute(0x07);
  screen.ClearWindow();
  screen.SetWindow(1, 1, 80, 23);
  // Has no effect until a test sets ms_per_key; then each key read costs that many milliseconds.
  keyboard.clock = &clock;
}

PlayTest::~PlayTest() {
  // Both settings are global and would otherwise outlast the fixture.
  MultitaskerKind = 0;
  platform::InstallTerminator(nullptr);
}

void PlayTest::WriteOptions(const std::string& game_end, const std::string& allow_questions,
                            const std::string& ansi_path, const std::string& ascii_path,
                            const std::string& bbs_path, int max_makeups) {
  // The lines count by position: the makeup limit is the eighth, and the two "unused" lines must
  // stay to keep the third and seventh places filled.
  WriteHostFile("options.cfg", game_end + "\r\n" + allow_questions + "\r\n" + "unused\r\n" +
                                    ansi_path + "\r\n" + ascii_path + "\r\n" + bbs_path + "\r\n" +
                                    "unused\r\n" + std::to_string(max_makeups) + "\r\n");
}

void PlayTest::WriteTwoPlayerGame() {
  WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs");
  WriteTurnBanks({MakeQuestion("Geography", "Capital of Italy?", "a) b) c) d)", "c")},
                 {MakeQuestion("Science", "Fire is cold.", "T or F", "F")},
                 {MakeQuestion("Literature", "Who wrote Faust?", "******", "Goethe")});
  // Against the fixture's date of 12/22 ZED last played yesterday and AMY two days ago, so neither
  // has played today.
  WritePlayerFile({MakePlayer("ZED", 12, 21, 2026, 5000, 4), MakePlayer("AMY", 12, 20, 2026, 1000, 1)});
  WriteHostFile("history.dat", "OLD\r\n100\r\nWIN\r\n50\r\n12\r\n1\r\n");
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) WriteHostFile(name, "0");
}

int PlayTest::RunMainLoop() {
  try {
    MainLoop();
  } catch (const ProgramEnded& ended) {
    return ended.code;
  }
  return -1;
}

}  // namespace testing_support
