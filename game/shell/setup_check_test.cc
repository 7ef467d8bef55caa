/*
 * Runs CheckSetup on a whole set-up and on copies of it with one thing broken, and compares the
 * report's lines and exit code. The fixture writes the files to a game directory, copies them into
 * a fake file system and sets the command line; Problems() then runs the check and picks out the
 * lines that report problems. The last test starts the built program itself and reads what it
 * prints and how it ends. Environment and command line belong to the whole process, so the fixture
 * clears them after each test.
 */
#include "game/shell/setup_check.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/game_directory.h"
#include "tests/support/league_secret.h"

namespace {

using testing_support::DoorSysText;
using testing_support::FakeFileSystem;
using testing_support::GameDirectory;
using testing_support::Question;

// The second line sends the door to the current directory for its drop file, where SetUp puts the
// DOOR.SYS that type GAP reads.
const std::string kDoorCfg = "GAP\r\n.\\\r\nThe Test BBS\r\nSam Sysop\r\n0\r\n";
// Entry 10 is the caller's name: the case below that gives entry 1 alone is refused for having
// none.
const std::string kDoorSys = DoorSysText({{1, "COM1:"}, {2, "38400"}, {10, "Rita Remote"}, {19, "60"}, {20, "GR"}});
const std::string kLeague =
    "league QZL\r\nname Board One\r\nboard B1\r\naddress 21:1/101\r\nhub 21:1/100\r\nsecret " +
    testing_support::SecretText("B1") + "\r\noutbound /out\r\nspool /spool\r\ninbound /in\r\n";

void AddMailerFolders(FakeFileSystem& files) {
  for (const char* folder : {"/out", "/spool", "/in"}) files.AddDirectory(folder);
}

// A game directory a caller could play in, held by the fake file system (which, unlike the host
// for root, refuses a read-only file to everybody): the door's and the game's files, a played
// game's user.dat, the lock file, and a league with its mailer's folders.
class SetupCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.Write("DOOR.CFG", kDoorCfg);
    game.Write("DOOR.SYS", kDoorSys);
    game.WriteOptions();
    game.WriteBank("mques.dat", {Question("Which planet is closest to the Sun?")});
    game.WriteBank("tques.dat", {Question("The Moon is a planet.")});
    game.WriteBank("fques.dat", {Question("The chemical symbol for gold is __.")});
    game.Write("user.dat", std::string(40, ' '));
    game.Write("quizlord.lck", "");
    game.Write("league.cfg", kLeague);
    // The writes above must come first, because this copies the directory as it stands now. From
    // here on the tests change `files`, not `game`.
    files.CopyFromHost(".");
    AddMailerFolders(files);
    Arguments({"DOOR.CFG"});
  }
  void TearDown() override {
    for (const char* variable : {"QUIZLORD_COM1", "QUIZLORD_COM1_UTF8", "QUIZLORD_COM2"}) unsetenv(variable);
    platform::SetCommandLine(0, nullptr);
  }

  // Puts a program name ahead of `args`, so that the first of them becomes ParamStr(1). The
  // pointers are taken only when text_ is complete, since a growing vector may move the strings
  // they point into, and both vectors are members so that the storage outlasts this call.
  void Arguments(std::vector<std::string> args) {
    text_ = {"quizlord"};
    text_.insert(text_.end(), args.begin(), args.end());
    pointers_.clear();
    for (std::string& each : text_) pointers_.push_back(each.data());
    platform::SetCommandLine(static_cast<int>(pointers_.size()), pointers_.data());
  }

  // The check's lines that report problems (notes name no "; " advice), and its exit code.
  std::vector<std::string> Problems(int& code) {
    std::ostringstream out;
    code = CheckSetup(out);
    std::vector<std::string> problems;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
      // The advice is what tells the two apart: "tques.dat: holds no question; build it: ..." is
      // kept, while the note "drop file: ... (the BBS writes it for each caller)" is passed over.
      // A note worded with "; " would be counted as a problem.
      if (line.find("; ") != std::string::npos) problems.push_back(line);
    }
    last_output = out.str();
    return problems;
  }

  GameDirectory game;
  FakeFileSystem files;
  std::string last_output;

 private:
  std::vector<std::string> text_;
  std::vector<char*> pointers_;
};

TEST_F(SetupCheckTest, AWholeSetUpIsReadyAndCountsTheQuestions) {
  int code = -1;
  EXPECT_TRUE(Problems(code).empty()) << last_output;
  EXPECT_EQ(code, 0);
  EXPECT_NE(last_output.find("mques.dat: 1 questions\n"), std::string::npos) << last_output;
  // Compares from the last "ready" to the end of the output, which also shows that nothing follows
  // the verdict.
  EXPECT_EQ(last_output.substr(last_output.rfind("ready")), "ready: a caller can play here\n");
  // Nothing was left behind or changed: the directory probe is gone, user.dat is as it was.
  EXPECT_FALSE(files.Has("quizlord.chk"));
  EXPECT_EQ(files.Get("user.dat"), std::string(40, ' '));
}

TEST_F(SetupCheckTest, EachBrokenPartIsOneLineNamingItAndTheCheckFails) {
  struct Case {
    const char* name;
    // Empty for the cases that go wrong through the environment alone; their files stay whole.
    std::function<void(FakeFileSystem&)> breaks;
    const char* variable;  // set to `value` in the environment, or nullptr
    const char* value;
    std::string line_begins;
  };
  // Each case has to cause a single problem line. "GAPX" does although a drop file is there,
  // because the check goes no further along the door's steps once the type is refused. The
  // outbound case cuts kLeague before its "outbound" line and writes the last three lines anew, so
  // only that folder is wrong.
  const Case cases[] = {
      {"no DOOR.CFG", [](FakeFileSystem& f) { f.Remove("DOOR.CFG"); }, nullptr, nullptr,
       "DOOR.CFG: ERROR: Unable to open file 'DOOR.CFG'!; five lines"},
      {"a speed that is no number", [](FakeFileSystem& f) { f.Put("DOOR.CFG", "GAP\r\n.\\\r\nB\r\nS\r\nfast\r\n"); },
       nullptr, nullptr, "DOOR.CFG: Error in configuration file 'DOOR.CFG'!"},
      {"an unknown BBS type", [](FakeFileSystem& f) { f.Put("DOOR.CFG", "GAPX\r\n.\\\r\nB\r\nS\r\n0\r\n"); }, nullptr,
       nullptr, "DOOR.CFG: Error in configuration--invalid BBS type 'GAPX'!; line 1 is GAP, PCB"},
      {"a drop file without a name", [](FakeFileSystem& f) { f.Put("DOOR.SYS", DoorSysText({{1, "COM1:"}})); },
       nullptr, nullptr, "drop file: ERROR: The drop file gives no caller name!"},
      {"no options.cfg", [](FakeFileSystem& f) { f.Remove("options.cfg"); }, nullptr, nullptr,
       "options.cfg: not found"},
      {"no multiple-choice bank", [](FakeFileSystem& f) { f.Remove("mques.dat"); }, nullptr, nullptr,
       "mques.dat: not found; build it: quizlord-bank build -k M"},
      {"an empty true/false bank", [](FakeFileSystem& f) { f.Put("tques.dat", ""); }, nullptr, nullptr,
       "tques.dat: holds no question; build it: quizlord-bank build -k T"},
      {"a directory that takes no new file", [](FakeFileSystem& f) { f.SetReadOnly("."); }, nullptr, nullptr,
       "game directory: this user cannot make files in it"},
      {"a read-only player file", [](FakeFileSystem& f) { f.SetReadOnly("user.dat"); }, nullptr, nullptr,
       "user.dat: this user cannot write it"},
      {"a read-only lock file", [](FakeFileSystem& f) { f.SetReadOnly("quizlord.lck"); }, nullptr, nullptr,
       "quizlord.lck: this user cannot write it"},
      {"a port's device that is not there", nullptr, "QUIZLORD_COM2", "/dev/no-such-tty",
       "environment: QUIZLORD_COM2=/dev/no-such-tty: no such device"},
      {"a listener's port out of range", nullptr, "QUIZLORD_COM1", "telnet:127.0.0.1:99999",
       "environment: QUIZLORD_COM1=telnet:127.0.0.1:99999: expected HOST:PORT"},
      {"a descriptor that is no number", nullptr, "QUIZLORD_COM1", "telnet-fd:x",
       "environment: QUIZLORD_COM1=telnet-fd:x: expected a descriptor number"},
      {"a UTF-8 setting not understood", nullptr, "QUIZLORD_COM1_UTF8", "maybe",
       "environment: QUIZLORD_COM1_UTF8=maybe: expected off, on or auto"},
      {"a wrong league.cfg", [](FakeFileSystem& f) { f.Put("league.cfg", kLeague + "hub 21:1/x\r\n"); }, nullptr,
       nullptr, "league.cfg: league.cfg line 10"},
      {"a league.cfg others may read", [](FakeFileSystem& f) { f.SetOpenToOthers("league.cfg"); }, nullptr, nullptr,
       "league.cfg: league.cfg: others may read it, and it holds the league's secrets: chmod o-rwx league.cfg"},
      {"the mailer's outbound missing",
       [](FakeFileSystem& f) { f.Put("league.cfg", kLeague.substr(0, kLeague.find("outbound")) + "outbound /gone\r\n"
                                                     "spool /spool\r\ninbound /in\r\n"); },
       nullptr, nullptr, "outbound /gone: not found"},
      {"a spool that takes no new file", [](FakeFileSystem& f) { f.SetReadOnly("/spool"); }, nullptr, nullptr,
       "spool /spool: this user cannot make files in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so that a file removed or made read-only by one case is whole
    // again for the next.
    FakeFileSystem fresh;
    fresh.CopyFromHost(".");
    AddMailerFolders(fresh);
    if (c.breaks) c.breaks(fresh);
    if (c.variable != nullptr) setenv(c.variable, c.value, 1);
    int code = -1;
    const std::vector<std::string> problems = Problems(code);
    // Unset before the expectations, so that the `continue` below cannot carry the setting into
    // the next case.
    if (c.variable != nullptr) unsetenv(c.variable);
    EXPECT_EQ(problems.size(), 1u) << last_output;
    // With an empty list there is no problems[0] to compare.
    if (problems.size() != 1) continue;  // the other cases still run
    EXPECT_EQ(problems[0].substr(0, c.line_begins.size()), c.line_begins) << last_output;
    EXPECT_EQ(code, 1);
    EXPECT_NE(last_output.find("1 problem to fix\n"), std::string::npos) << last_output;
  }
}

TEST_F(SetupCheckTest, AMissingDropFileIsANoteAndALocalLogonReadsNone) {
  files.Remove("DOOR.SYS");
  int code = -1;
  EXPECT_TRUE(Problems(code).empty()) << last_output;
  EXPECT_EQ(code, 0);
  EXPECT_NE(last_output.find("drop file: ERROR: .\\DOOR.SYS not found! (the BBS writes it for each caller)\n"),
            std::string::npos)
      << last_output;

  // The switch is accepted in lower case too. The drop file is put back empty rather than left
  // missing, since a missing one would give only a note and Problems() would not show that it had
  // been looked for.
  Arguments({"DOOR.CFG", "/l"});
  files.Put("DOOR.SYS", "");  // a drop file that would be refused is not read for a local logon
  EXPECT_TRUE(Problems(code).empty()) << last_output;
  EXPECT_EQ(last_output.find("drop file"), std::string::npos) << last_output;
}

// The program's own words come before any session: no DOOR.CFG named "--help" is opened.
TEST(QuizlordCommandLineTest, HelpVersionAndCheckAnswerWithoutASession) {
  struct Case {
    const char* arguments;
    int code;
    std::string output_begins;
  };
  const Case cases[] = {
      {"--help", 0, "usage: quizlord DOOR.CFG [/L | /Nn | IRQ]"},
      {"--version", 0, "Quizlord 2.00\n"},
      {"--check /nonexistent/DOOR.CFG", 1,
       "/nonexistent/DOOR.CFG: ERROR: Unable to open file '/nonexistent/DOOR.CFG'!; five lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Standard error is joined to the output, so a message is compared whichever stream it went
    // to, and the empty input keeps the program from waiting at a terminal.
    const std::string command = std::string(QUIZLORD_BINARY) + " " + c.arguments + " </dev/null 2>&1";
    FILE* program = popen(command.c_str(), "r");
    ASSERT_NE(program, nullptr);
    std::string output;
    char chunk[4096];
    // Reads until the program closes its end of the pipe. Closing ours earlier could cut the
    // program off in the middle of its output and change the status it ends with.
    for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, program)) > 0;) output.append(chunk, got);
    const int status = pclose(program);
    // The exit code can be taken from the status only if the program ended by exiting, not by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    EXPECT_EQ(output.substr(0, c.output_begins.size()), c.output_begins) << output;
  }
}

}  // namespace
