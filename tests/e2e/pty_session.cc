/*
 * Runs a program such as the door on a pseudo-terminal and keeps a libvterm picture of its screen,
 * so tests can type keys and check rows, colours and the cursor. Pump is the centre: it reads what
 * the program wrote, appends it to output_, feeds it to the screen and types the emulator's
 * replies back. The waits, Serve and Settle work by pumping, so the picture advances only while a
 * test is inside one of these calls. The helpers at the end log on through the prompts, compare
 * terminal modes and build a game directory.
 */
#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/e2e/door_environment.h"
#include "tests/support/temp_dir.h"

namespace e2e {

namespace {

// The range of cp picks one to four bytes. For example U+25A0 (■) takes the third branch: 0x25A0
// >> 12 is 2, giving E2, then 96 and A0.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The constructor passes the address of replies_ as `user`, so replies gather there until Pump
// takes them.
void CollectReplies(const char* bytes, size_t len, void* user) {
  static_cast<std::string*>(user)->append(bytes, len);
}

// The default test comes first because libvterm marks a default colour with a flag beside its
// value. The result is -1 for the default, the palette index, or -2 for a direct RGB colour.
int PaletteIndex(const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
  return -2;
}

}  // namespace

EmulatedTerminal::EmulatedTerminal(int rows, int columns, bool utf8) : rows_(rows), columns_(columns) {
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
  // libvterm keeps this pointer to replies_, so the object must stay at the address where it was
  // built.
  vterm_output_set_callback(vterm_, CollectReplies, &replies_);
}

EmulatedTerminal::~EmulatedTerminal() { vterm_free(vterm_); }

void EmulatedTerminal::Feed(const char* bytes, std::size_t size) {
  if (size > 0) vterm_input_write(vterm_, bytes, size);
}

std::string EmulatedTerminal::Row(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column}, &cell);
    if (cell.width == 0) continue;
    // A cell never written holds 0 and counts as a space. Only the first code point of a cell is
    // kept, so combining marks are dropped.
    AppendUtf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
  }
  // Trailing spaces are cut, so a blank row compares equal to "".
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string EmulatedTerminal::Text() const {
  std::string text;
  // The newline after each row means a search in this text does not match words that wrap from one
  // row to the next.
  for (int row = 1; row <= rows_; ++row) text += Row(row) + "\n";
  return text;
}

int EmulatedTerminal::Foreground(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return PaletteIndex(cell.fg, true);
}

int EmulatedTerminal::Background(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return PaletteIndex(cell.bg, false);
}

bool EmulatedTerminal::Blank(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0] == 0 || cell.chars[0] == ' ';
}

bool EmulatedTerminal::Bold(int column, int row) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.attrs.bold != 0;
}

int EmulatedTerminal::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

int EmulatedTerminal::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

std::string EmulatedTerminal::TakeReplies() {
  std::string taken;
  // The swap empties replies_ before anything is sent, so a nested Pump cannot send the same reply
  // twice.
  taken.swap(replies_);
  return taken;
}

void EmulatedTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

void PtySession::Resize(int rows, int columns) {
  // The emulator changes size before the ioctl, which makes the kernel send SIGWINCH; what the
  // program redraws in answer then lands on a screen of the new size.
  screen_.Resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

PtySession::PtySession(const RunOptions& options) : screen_(options.rows, options.columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  std::vector<std::string> added = options.env;
  if (std::none_of(added.begin(), added.end(), [](const std::string& v) { return v.starts_with("TERM="); })) {
    added.emplace_back("TERM=xterm-256color");
  }
  // The argument and environment lists are built before the fork, leaving the child only system
  // calls on its way to execve.
  std::vector<std::string> variables = DoorEnvironment(added);
  std::vector<std::string> arguments = {options.program};
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());
  std::vector<char*> envp = ExecList(variables);
  std::vector<char*> argv = ExecList(arguments);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    rlimit no_core{0, 0};  // a test that ends the program with a crash signal leaves no core file
    setrlimit(RLIMIT_CORE, &no_core);
    // Exit code 126 means the set-up failed and 127 that execve did. _exit keeps the child from
    // running the test process's exit handlers or flushing its copied stdio buffers.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    if (!options.stderr_path.empty()) {
      int log = open(options.stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      // Only descriptor 2 moves to the log; input and standard output stay on the pseudo-terminal.
      // A relative path is resolved after the chdir above.
      if (log < 0 || dup2(log, 2) < 0) _exit(126);
      close(log);
    }
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // Pump reads until nothing is left, which would block on a blocking descriptor.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // Once WaitForExit has reaped the child its pid may be reused, so it is no longer signalled.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ForgetFakeTime(pid_);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Type(const std::string& keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master_, keys.data() + done, keys.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      // The terminal's input queue may be full. Pumping drains the program's output meanwhile, so
      // it is not stuck writing while the test waits for it to read.
      Pump(5);
    }
  }
}

bool PtySession::Pump(int timeout_ms) {
  if (master_ < 0) {
    // After HangUp there is nothing to poll; sleeping keeps WaitForExit from spinning.
    usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return false;
  }
  pollfd fd{master_, POLLIN, 0};
  poll(&fd, 1, timeout_ms);
  char buffer[65536];
  bool got = false;
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    // This ends the loop both when the output is drained and when Linux reports EIO because the
    // program's side has closed.
    if (n <= 0) break;
    got = true;
    output_.append(buffer, static_cast<std::size_t>(n));
    screen_.Feed(buffer, static_cast<std::size_t>(n));
  }
  std::string replies = screen_.TakeReplies();
  if (!replies.empty()) Type(replies);
  return got;
}

void PtySession::Serve(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait forever, hence the floor of 0. Serve(0) still pumps
    // once.
    Pump(static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

// Returns after 100 ms without output, or after about two seconds if the program keeps writing.
void PtySession::Settle() {
  constexpr int kQuietMs = 100;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (Pump(kQuietMs) && std::chrono::steady_clock::now() < until) {
  }
}

// Searches the whole current picture, so text left from an earlier step matches at once.
bool PtySession::WaitForText(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor([&](const EmulatedTerminal& screen) { return screen.Text().find(text) != std::string::npos; },
                 timeout);
}

// Returns -1 both on a timeout and when a signal ended the program; exit_signal_ is set only in
// the second case. Later calls return the stored code.
int PtySession::WaitForExit(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ForgetFakeTime(pid_);
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      exit_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return -1;
    // Reading on lets a program that is still writing its last screen finish instead of blocking
    // on a full terminal.
    Pump(10);
  }
  // Picks up output written just before the exit, so tests can check the final screen.
  Pump(0);
  return exit_code_;
}

bool PtySession::Modes(termios& modes) const { return master_ >= 0 && tcgetattr(master_, &modes) == 0; }

// Closing the master hangs up the program's terminal. The -1 stops the destructor from closing the
// descriptor again.
void PtySession::HangUp() {
  close(master_);
  master_ = -1;
}

// A failed ASSERT returns only from this function, so a caller that must stop checks
// HasFatalFailure afterwards.
void LogOnToMenu(PtySession& door, const std::string& name) {
  ASSERT_TRUE(door.WaitForText("Please enter your name:")) << door.screen().Text();
  door.Type(name + "\r");
  ASSERT_TRUE(door.WaitForText("< Hit any key to continue >")) << door.screen().Text();
  door.Type(" ");
  ASSERT_TRUE(door.WaitForText("Exit to BBS")) << door.screen().Text();
}

// The modes the system gives a new pseudo-terminal; all zero if none can be opened.
termios FreshPtyModes() {
  int master = -1;
  int slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
  }
  return modes;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         a.c_cc[VERASE] == b.c_cc[VERASE] && a.c_cc[VINTR] == b.c_cc[VINTR];
}

std::string MakeGameDirectory() {
  std::string directory = testing_support::MakeTempDirectory("quizlord-e2e");
  // Only what the build ships: the sample files and the three question banks built from the
  // sources. Anything else in the built directory (players, history, pointers left by a trial
  // run) stays out.
  namespace fs = std::filesystem;
  const fs::path sample = fs::path(QUIZLORD_SOURCE_DIR) / "sample";
  const fs::path built = fs::path(QUIZLORD_BINARY).parent_path() / "game";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sample)) names.push_back(entry.path().filename().string());
  for (const char* bank : {"mques.dat", "tques.dat", "fques.dat"}) names.emplace_back(bank);
  for (const std::string& name : names) {
    // A file in both places is taken from the built directory; a name found in neither is skipped.
    fs::path from = fs::exists(built / name) ? built / name : sample / name;
    if (fs::exists(from)) fs::copy_file(from, fs::path(directory) / name);
  }
  return directory;
}

void RemoveDirectory(const std::string& directory) { testing_support::RemoveTempDirectory(directory); }

}  // namespace e2e
