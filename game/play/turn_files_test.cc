// A day's turn in a game directory it shares: with a link planted under a name it writes, and on
// a disk that is full.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/game_directory_check.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/game_directory.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::FakeFileSystem;
using testing_support::MakePlayer;
using testing_support::PlayerFileBytes;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::ScreenText;
using testing_support::TempDir;
using testing_support::WriteHostFile;

// Three right answers, each result dismissed, the result screen's key; then E and its key.
constexpr const char* kTurnKeys = "Pb\r t\r shakespeare\r  E ";

class TurnFilesTest : public PlayTest {
 protected:
  TurnFilesTest() { WriteTwoPlayerGame(); }

  // The caller `name` logs on and plays the day's turn: the exit code (-1 for the main menu's E).
  int PlayTurnAs(const char* name) {
    while (keyboard.pending() > 0) keyboard.ReadKey();
    keyboard.screens.clear();
    Game() = GameState{};
    Door().UserName = name;
    if (int code = ExitCodeOf([] { LoadGameData(); }); code != -1) return code;
    keyboard.Type(kTurnKeys);
    return RunMainLoop();
  }

  // True when the turn's first question ("Capital of France?", or of Italy once that is used)
  // was on the caller's screen.
  bool SawTheQuestions() const {
    for (const auto& screen : keyboard.screens) {
      if (screen.Text().find("Capital of ") != std::string::npos) return true;
    }
    return false;
  }
};

// True when the local screen holds `line` (the messages at an end start where the cursor was).
bool Shows(const std::string& line) { return ScreenText().find(line) != std::string::npos; }

// The lines of a run-time error on the local screen: the number, the file operation and the cause.
void ExpectRuntimeError(int error, const std::string& note, const std::string& cause) {
  EXPECT_TRUE(Shows("Runtime error " + std::to_string(error) + " ")) << ScreenText();
  EXPECT_TRUE(Shows("\n" + note + " ")) << ScreenText();
  EXPECT_TRUE(Shows("\n■ " + cause + " ")) << ScreenText();
}

struct PlantedCase {
  const char* name;  // planted as a link to the victim
  bool ends;         // false: the turn goes on and is saved
  const char* note;  // when it ends: the line under "Runtime error 5"
};

// Whatever the link leads to, an existing file of somebody else's or a name not yet made, is never
// written, emptied or made: a file that the turn makes afresh is made in the link's place and the
// turn goes on; one it keeps and writes in place (the claims' journal, the lock) ends the turn
// with the file named, before anything is written. The offer of a waiting turn is not made.
TEST_F(TurnFilesTest, ALinkPlantedUnderANameTheTurnWritesIsNeverWrittenThrough) {
  const PlantedCase cases[] = {
      {"newuser.dat", false, nullptr},
      {"nquesm.tmp", false, nullptr},
      {"nquest.tmp", false, nullptr},
      {"nquesf.tmp", false, nullptr},
      {"nquesj.tmp", false, nullptr},
      {"bull.ans", false, nullptr},
      {"bull.asc", false, nullptr},
      {"bull.bbs", false, nullptr},
      {"waitturn.dat", false, nullptr},
      {"nques.jnl", true, "Opening nques.jnl for reading and writing failed."},
      {"quizlord.lck", true, "Locking quizlord.lck failed."},
  };
  TempDir elsewhere;
  const std::string victim = elsewhere.path() + "/victim.txt";
  for (const PlantedCase& c : cases) {
    for (bool victim_there : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (victim_there ? ", to a file" : ", dangling"));
      TempDir game;
      WriteTwoPlayerGame();
      if (victim_there) WriteHostFile(victim, "the victim's own");
      ASSERT_EQ(symlink(victim.c_str(), c.name), 0);

      const int code = PlayTurnAs("Jane Player");
      EXPECT_EQ(ReadHostFile(victim), victim_there ? "the victim's own" : "<missing>");
      // A journal that does not exist yet is made anew, in the dangling link's place.
      const bool ends = c.ends && (victim_there || std::string(c.name) != "nques.jnl");
      if (!ends) {
        EXPECT_EQ(code, -1);
        EXPECT_NE(ReadHostFile("user.dat").find("JANE PLAYER"), std::string::npos);
        EXPECT_NE(ReadHostFile("top.asc").find("JANE PLAYER"), std::string::npos);
      } else {
        EXPECT_EQ(code, 5);
        ExpectRuntimeError(5, c.note, std::string(c.name) + " is a link or not a plain file: it was not written.");
        EXPECT_EQ(ReadHostFile("user.dat"),
                  PlayerFileBytes({MakePlayer("ZED", 12, 21, 2026, 5000, 4), MakePlayer("AMY", 12, 20, 2026, 1000, 1)}));
      }
      unlink(victim.c_str());
    }
  }
}

// On a disk without room for the save's new player file the turn ends telling the sysop which
// file and why; the half-written file does not stay to keep the disk full, so the next caller
// gets a turn (and, on a disk still too full for a save, the same message).
TEST_F(TurnFilesTest, ASaveOnAFullDiskLeavesNoHalfWrittenFileAndTheNextCallerPlays) {
  const std::string players = ReadHostFile("user.dat");
  FakeFileSystem files;
  files.CopyFromHost(".");
  for (const char* caller : {"Jane Player", "Zed"}) {
    SCOPED_TRACE(caller);
    // Room for the claim's journal (its turn in play) and pointers, not for a third player's new
    // file beside user.dat.
    files.SetFreeBytes(100);
    EXPECT_EQ(PlayTurnAs(caller), 101);
    EXPECT_TRUE(SawTheQuestions());
    ExpectRuntimeError(101, "Writing newuser.dat failed.", "newuser.dat could not be written: the disk is full.");
    EXPECT_FALSE(files.Has("newuser.dat"));
    EXPECT_EQ(files.Get("user.dat"), players);
  }
}

// The claim's first journal and its pointer files, on a disk without room for them: nothing of
// them stays half-written, and the turn is told which file it was.
TEST_F(TurnFilesTest, AClaimOnAFullDiskLeavesNoHalfWrittenFile) {
  const struct {
    std::int64_t room;
    const char* file;
  } cases[] = {{10, "nquesj.tmp"}, {60, "nquesj.tmp"},  // the entry fits, the turn's slot not
               {96, "nquesm.tmp"}};  // the first journal: its entries' block and the turn's slot
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FakeFileSystem files;
    files.CopyFromHost(".");
    files.SetFreeBytes(c.room);
    EXPECT_EQ(PlayTurnAs("Jane Player"), 101);
    EXPECT_FALSE(SawTheQuestions());
    ExpectRuntimeError(101, std::string("Writing ") + c.file + " failed.",
                       std::string(c.file) + " could not be written: the disk is full.");
    EXPECT_FALSE(files.Has(c.file));
  }
}

// Bulletins that do not fit are skipped, the sysop told of each that the disk is full and no
// temporary file left; the turn is saved and the caller plays on.
TEST_F(TurnFilesTest, BulletinsOnAFullDiskAreSkippedSayingSo) {
  FakeFileSystem files;
  files.CopyFromHost(".");
  files.SetFreeBytes(400);  // the turn's claim and save, not a bulletin
  testing_support::FakeMessages messages;
  EXPECT_EQ(PlayTurnAs("Jane Player"), -1);
  EXPECT_NE(files.Get("user.dat").find("JANE PLAYER"), std::string::npos);
  std::vector<std::string> told;
  for (const char* kind : {"ans", "asc", "bbs"}) {
    told.push_back(std::string("\xFE Bulletin not written to 'top.") + kind + "': error 101 writing bull." + kind + "\r\n");
    told.push_back(std::string("\a\a\xFE bull.") + kind + " could not be written: the disk is full.\r\n");
    EXPECT_FALSE(files.Has(std::string("bull.") + kind));
  }
  EXPECT_EQ(messages.messages, told);
}

// The door's user cannot write the game directory: the door says so and ends before the caller
// sees anything, where the first lock would have ended it after the title.
TEST_F(TurnFilesTest, AGameDirectoryTheUserCannotWriteIsFoundFirst) {
  FakeFileSystem files;
  files.CopyFromHost(".");
  EXPECT_EQ(ExitCodeOf([] { RequireWritableGameDirectory(GameFiles()); }), -1);
  files.SetReadOnly(".");
  EXPECT_FALSE(GameDirectoryWritable(GameFiles()));
  EXPECT_EQ(ExitCodeOf([] { RequireWritableGameDirectory(GameFiles()); }), 5);
  EXPECT_EQ(UnwritableGameDirectoryText(GameFiles()).view(),
            "The game directory " + directory.path() +
                " cannot be written by this user: every node's user must be able to make and replace files there.");
  EXPECT_NE(ScreenText().find("■ The game directory "), std::string::npos) << ScreenText();
}

}  // namespace
