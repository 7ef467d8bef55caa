#include "platform/host/dos_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/files/dos_error.h"
#include "platform/local/display.h"
#include "platform/local/local_terminal.h"
#include "platform/pc/io_ports.h"

namespace platform {

namespace {

constexpr int kMaxWords = 32;
constexpr std::size_t kPathBytes = 4096;

// The keys a terminal in its normal mode turns into signals for its foreground programs: the
// program being run takes them, the door waiting for it must not end or stop on them.
constexpr int kTerminalSignals[] = {SIGINT, SIGQUIT, SIGTSTP};
constexpr int kTerminalSignalCount = sizeof kTerminalSignals / sizeof kTerminalSignals[0];

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(const char* program, char* const* argv, int report_fd) {
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int signal_number : kTerminalSignals) sigaction(signal_number, &default_action, nullptr);
  sigaction(SIGPIPE, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The report pipe moves to descriptor 3 (closed by a successful exec); the caller's line and
  // the door's other descriptors stay with the door.
  if (report_fd != 3) dup2(report_fd, 3);
  fcntl(3, F_SETFD, FD_CLOEXEC);
  closefrom(4);
  execv(program, argv);
  const int error = errno;
  ssize_t ignored = write(3, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

class RealProgramRunner : public ProgramRunner {
 public:
  bool Run(std::string_view program, std::string_view command_line) override {
    if (!LocalTerminalOpen() || program.empty()) return false;
    // Static: the door allocates nothing once it runs.
    static char path[kPathBytes];
    static char words[256];
    static char* argv[kMaxWords + 2];
    if (program.size() >= sizeof path) return false;
    std::memcpy(path, program.data(), program.size());
    path[program.size()] = '\0';
    SplitWords(path, command_line, words, argv);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    // What the door wrote reaches the caller and the sysop before the program runs.
    FlushSerialOutput();
    RefreshDisplay();
    RestoreLocalTerminal();
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous[kTerminalSignalCount];
    for (int i = 0; i < kTerminalSignalCount; ++i) sigaction(kTerminalSignals[i], &ignore, &previous[i]);

    bool started = false;
    const pid_t child = fork();
    if (child == 0) StartChild(path, argv, report[1]);
    close(report[1]);
    if (child > 0) {
      int exec_error = 0;
      ssize_t got;
      do {
        got = read(report[0], &exec_error, sizeof exec_error);
      } while (got < 0 && errno == EINTR);
      started = got == 0;  // closed by the exec: the program runs
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    close(report[0]);

    for (int i = 0; i < kTerminalSignalCount; ++i) sigaction(kTerminalSignals[i], &previous[i], nullptr);
    ResumeLocalTerminal();
    return started;
  }

 private:
  // argv[0] is the program; then the blank-separated words of the command line.
  static void SplitWords(char* program, std::string_view command_line, char* words, char** argv) {
    int count = 0;
    argv[count++] = program;
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < command_line.size() && count <= kMaxWords) {
      while (i < command_line.size() && command_line[i] == ' ') ++i;
      if (i == command_line.size()) break;
      argv[count++] = words + used;
      while (i < command_line.size() && command_line[i] != ' ' && used < 254) words[used++] = command_line[i++];
      words[used++] = '\0';
    }
    argv[count] = nullptr;
  }
};

RealProgramRunner real_runner;
ProgramRunner* installed_runner = &real_runner;

}  // namespace

String EnvironmentValue(std::string_view name) {
  char key[256];
  const std::size_t length = name.size() < sizeof key - 1 ? name.size() : sizeof key - 1;
  std::memcpy(key, name.data(), length);
  key[length] = '\0';
  const char* value = std::getenv(key);
  if ((value == nullptr || *value == '\0') && name == "COMSPEC") value = std::getenv("SHELL");
  return value != nullptr ? String(value) : String();
}

bool GetCurrentDirectory(String& path) {
  char buffer[kPathBytes];
  path.Clear();
  if (getcwd(buffer, sizeof buffer) == nullptr) return false;
  if (std::strlen(buffer) > String::kCapacity) return false;
  path = buffer;
  return true;
}

int ChangeDirectory(std::string_view path) {
  char buffer[kPathBytes];
  if (path.empty() || path.size() >= sizeof buffer) return kDosPathNotFound;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = '\0';
  if (chdir(buffer) == 0) return kDosOk;
  const int error = DosErrorFromErrno(errno);
  return error == kDosFileNotFound ? kDosPathNotFound : error;
}

ProgramRunner& GetProgramRunner() { return *installed_runner; }
void InstallProgramRunner(ProgramRunner* runner) { installed_runner = runner ? runner : &real_runner; }

}  // namespace platform
