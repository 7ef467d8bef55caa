// What a league keeps in the folder "league" of the game directory, beside the game's own files,
// and the few operations on them that the board and the hub share. Nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "game/league/mailer/host_path.h"
#include "game/store/game_files.h"
#include "platform/files/dos_file.h"
#include "platform/text/fixed_string.h"

constexpr const char* kLeagueFolder = "league";
constexpr const char* kBoardStateFile = "league/state.dat";
constexpr const char* kNewBoardStateFile = "league/state.tmp";
// The last packet that reached the mailer, written after every handoff (board_state.h).
constexpr const char* kQueuedPacketFile = "league/queued.dat";
constexpr const char* kBoardTotalsFile = "league/board.dat";
constexpr const char* kNewBoardTotalsFile = "league/board.tmp";
constexpr const char* kViewFile = "league/view.dat";
constexpr const char* kNewViewFile = "league/view.tmp";
constexpr const char* kHubStateFile = "league/hub.dat";
constexpr const char* kNewHubStateFile = "league/hub.tmp";
// The hub's players files, one a member (hub_state.h).
constexpr const char* kPlayersFolder = "league/players";
// Arrivals claimed from the inbound until they are applied or put aside.
constexpr const char* kWorkFolder = "league/work";
// Packets that failed a check, each with NAME.why beside it: the reason, one line.
constexpr const char* kBadFolder = "league/bad";
constexpr const char* kLeagueLogFile = "league/league.log";

// The host path of a league file or folder (one of the names above); false when the game
// directory's name does not map to one.
bool LeagueHostPath(const GameFiles& files, std::string_view name, HostPath& out);

// Keeps the note of a failed file operation (platform::LastFileFailure) across the clean-up that
// follows it (a close, a temporary file removed), whose own success would replace it, so that
// the sysop is told what failed.
class FailureNoteKeeper {
 public:
  FailureNoteKeeper() : saved_(platform::LastFileFailure()) {}
  ~FailureNoteKeeper() {
    if (saved_.error != platform::kDosOk) platform::NoteFileFailure(saved_.error, "%s", saved_.text);
  }
  FailureNoteKeeper(const FailureNoteKeeper&) = delete;
  FailureNoteKeeper& operator=(const FailureNoteKeeper&) = delete;

 private:
  platform::FileFailure saved_;
};

// Makes league/, league/work and league/bad where they are missing. A DOS error.
int MakeLeagueFolders(const GameFiles& files);

// Writes `bytes` as the file `name` through `new_name`: written, brought to the disk and renamed
// over it, the folder synced, so that `name` is at every moment the whole old or new file.
int WriteLeagueFile(const GameFiles& files, std::string_view new_name, std::string_view name,
                    std::span<const std::uint8_t> bytes);

// Reads the whole file (a DOS or host name) into `buffer`. `size` is the file's length, also
// when it is larger than the buffer: then nothing is read and `too_large` is set.
int ReadWholeFile(std::string_view name, std::span<std::uint8_t> buffer, std::size_t& size, bool& too_large);

// Puts the claimed file league/work/WORK_NAME aside as league/bad/WORK_NAME, with
// WORK_NAME.why beside it holding `reason` and a line end. A DOS error.
int PutAside(const GameFiles& files, std::string_view work_name, std::string_view reason);

// The reason for putting aside the claimed league/work/WORK_NAME unread when it is no regular
// file (a folder, a link or a device that arrived under a packet's name): "not a regular file";
// empty when it is one.
std::string_view NotAFileReason(const GameFiles& files, std::string_view work_name);

// Deletes league/work/WORK_NAME; one already gone is no failure.
int DeleteClaimed(const GameFiles& files, std::string_view work_name);

// A number drawn at random, never 0, that tells this incarnation of a board or a hub from every
// other: from the kernel's random source, or else from the time and the process id.
std::uint64_t DrawLeagueIncarnation();

// A line of the league's log: "YYYY-MM-DD HH:MM:SS text" at the clock's local time. Appended as
// a whole; a log that cannot be written loses the line and nothing else.
void LeagueLog(const GameFiles& files, std::string_view text);
