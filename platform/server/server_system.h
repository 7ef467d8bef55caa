// What the game server (server/) needs of the system, and nothing of it the door needs: the
// connection it serves (standard input and output, a socket), locks and private files, the
// password hashes of libcrypt, the log, and the start of the door. Only the server links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- The connection, on descriptor 0 ----------------------------------------------------------

inline constexpr int kConnectionFd = 0;
// The peer of the connection, "203.0.113.5:40112" or "[2001:db8::1]:40112"; "local" when the
// connection is not an internet socket.
std::string PeerAddress(int fd);
// Looks at what has arrived without taking it, waiting until `deadline_ms` (MonotonicMs) for the
// first byte: the bytes seen (up to `max`), 0 when the peer closed, -1 when the time ran out.
long PeekWithin(int fd, std::uint8_t* bytes, std::size_t max, std::uint64_t deadline_ms);
// Waits until `fd` has something to read (or has closed) or `deadline_ms` passed; false then.
bool WaitToRead(int fd, std::uint64_t deadline_ms);
// Waits until `fd` takes more bytes (or has closed) or `deadline_ms` passed; false then.
bool WaitToWrite(int fd, std::uint64_t deadline_ms);
// Takes `count` bytes that PeekWithin saw.
void Discard(int fd, std::size_t count);
// Sends all of `bytes`, waiting up to 10 seconds in all; false when the peer is gone or slow.
bool SendAll(int fd, std::string_view bytes);
std::uint64_t MonotonicMs();
// Ends the sending side of the connection after what was sent, and reads what the peer still
// sends (until it closes or is quiet for 100 ms, a second at most), so that a last line reaches
// a peer that had more to send: closed with its bytes unread, the connection would be reset, and
// the line lost.
void FinishConnection(int fd);

// --- Locks and files ----------------------------------------------------------------------------

// Makes `path` and its missing parents, mode 0700; false when it is not a directory then.
bool MakePrivateDirectories(const std::string& path);
// Takes the exclusive lock of the file `path` (made, mode 0600, when missing) without waiting:
// its descriptor, which programs this process starts inherit and which keeps the lock until
// every process holding it has ended (however it ends); -1 when another holds it or the file
// cannot be made.
int HoldLock(const std::string& path);
// Writes `text` as the whole file `path`, mode 0600, through a temporary file renamed over it.
bool WritePrivateFile(const std::string& path, std::string_view text);
// The whole file (at most `max` bytes); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, std::size_t max);

// A file read and added to by several processes at once, under an exclusive lock of its own:
// Open makes it (mode 0600: only this user reads it) and waits for the lock.
class LockedTextFile {
 public:
  LockedTextFile() = default;
  ~LockedTextFile();
  LockedTextFile(const LockedTextFile&) = delete;
  LockedTextFile& operator=(const LockedTextFile&) = delete;
  bool Open(const std::string& path);
  bool ReadAll(std::string& text, std::size_t max);
  // Appends `line` and makes it reach the disk before returning.
  bool Append(std::string_view line);

 private:
  int fd_ = -1;
};

// --- Passwords ----------------------------------------------------------------------------------

// The hash of `password` by the strongest method libcrypt offers (yescrypt on Debian), with a new
// random salt; empty when libcrypt fails.
std::string HashPassword(std::string_view password);
// True when `password` gives `hash` (compared in constant time).
bool PasswordMatches(std::string_view password, const std::string& hash);

// --- The log ------------------------------------------------------------------------------------

// Chooses where LogLine writes, once, before the connection is touched: standard error, or
// syslog when standard error is the connection itself (inetd gives it the socket).
void StartLog();
// One line for the sysop, where StartLog chose.
void LogLine(std::string_view text);

// --- The door -----------------------------------------------------------------------------------

// The program's own directory ("/usr/games"), from /proc/self/exe.
std::string OwnDirectory();

struct DoorStart {
  std::string program;
  std::vector<std::string> arguments;  // after the program's name
  std::string directory;               // the game directory, the door's working directory
  std::vector<std::string> environment;  // NAME=VALUE, added to this program's
  int line_fd = -1;  // the connection, as the door inherits it
};
// Moves the connection (descriptors 0 and 1) to a descriptor of its own at 10 or above, which the
// door will inherit, and puts /dev/null on 0 and 1; returns it, or -1.
int DetachConnection();
// Runs the door as a child process on the connection and waits for it to end. Its standard
// error comes through this process, each line logged as it comes (LogLine); `ending` is the text
// after ": ended: " of its end line, or what its exit status says when it wrote none
// ("exit 3", "signal SIGKILL"). This process's copy of the connection is closed once the door
// runs, so that the door alone holds the line. An end signal to this process (SIGTERM, SIGHUP,
// SIGINT) is passed to the door. False when the door could not be started.
bool RunDoor(const DoorStart& start, std::string& ending);

}  // namespace platform
