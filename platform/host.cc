/*
 * Holds the process-wide state around the program: the command line, the table of watched
 * descriptors and one service hook. The Watch and Unwatch functions edit the table, and
 * PollWatched hands it to poll to wait for any of them. InitializeHost stores the arguments,
 * installs the signal handlers and then opens the local terminal unless standard input and output
 * carry the caller.
 */
#include "platform/host.h"

#include <errno.h>
#include <poll.h>

#include <cstring>

#include "platform/caller_line.h"
#include "platform/exit.h"
#include "platform/local_terminal.h"

namespace platform {

namespace {

constexpr int kMaxWatched = 8;

int argument_count = 0;
char** arguments = nullptr;

struct Watched {
  int fd;
  short events;
};
Watched watched[kMaxWatched];
int watched_count = 0;

ServiceHook service_hook = nullptr;

void Watch(int fd, short events) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i].fd == fd) {
      // One entry serves both directions: a descriptor watched for input and then for output has
      // POLLIN | POLLOUT.
      watched[i].events = static_cast<short>(watched[i].events | events);
      return;
    }
  }
  if (watched_count < kMaxWatched) watched[watched_count++] = {fd, events};
}

void Unwatch(int fd, short events) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i].fd != fd) continue;
    watched[i].events = static_cast<short>(watched[i].events & ~events);
    // The last entry fills the gap, so order is not kept: removing the first of three moves the
    // third to index 0.
    if (watched[i].events == 0) watched[i] = watched[--watched_count];
    return;
  }
}

}  // namespace

void SetCommandLine(int argc, char** argv) {
  argument_count = argc;
  arguments = argv;
}

void InitializeHost(int argc, char** argv) {
  SetCommandLine(argc, argv);
  InstallSignalHandlers();
  // Standard input/output that carry the caller are no sysop's screen: headless then.
  if (!StdioIsCallersLine()) OpenLocalTerminal(0, 1);
}

// The program's own name is not counted: an argc of 3 gives 2, and 0 gives 0.
int ParamCount() { return argument_count > 0 ? argument_count - 1 : 0; }

std::string_view ParamStr(int index) {
  if (index < 0 || index >= argument_count || arguments == nullptr) return {};
  // The view points into argv without a copy; index 0 gives the program's name.
  return arguments[index];
}

void WatchInput(int fd) { Watch(fd, POLLIN); }
void UnwatchInput(int fd) { Unwatch(fd, POLLIN); }
void WatchOutput(int fd) { Watch(fd, POLLOUT); }
void UnwatchOutput(int fd) { Unwatch(fd, POLLOUT); }

void SetServiceHook(ServiceHook hook) { service_hook = hook; }

void ServiceHardware() {
  if (service_hook) service_hook();
}

void PollWatched(int max_ms) {
  pollfd fds[kMaxWatched];
  for (int i = 0; i < watched_count; ++i) fds[i] = {watched[i].fd, watched[i].events, 0};
  // poll takes a negative timeout as endless, so it becomes 0, a look without waiting. With
  // nothing watched this just sleeps for max_ms.
  int ready = poll(fds, static_cast<nfds_t>(watched_count), max_ms < 0 ? 0 : max_ms);
  // A descriptor that reports hang-up or an error would wake every poll at once; stop watching
  // it (its owner notices the closed line when it reads).
  for (int i = 0; ready > 0 && i < watched_count; ++i) {
    if (fds[i].revents & (POLLERR | POLLNVAL | POLLHUP)) Unwatch(fds[i].fd, fds[i].events);
  }
}

}  // namespace platform
