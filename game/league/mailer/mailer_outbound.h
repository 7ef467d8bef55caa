// Handing packets to the sysop's mailer: written into a spool folder crash-safely and listed in
// the flow file of the address they go to (a binkley-style outbound), or placed in a filebox
// folder that the mailer sends from. Host paths as league.cfg gives them; nothing allocated.
//
// Kill safety: a packet is only ever seen whole under its final name (temporary name, sync,
// rename); a flow file is only ever replaced whole; superseded packets are deleted only after
// the flow file that no longer lists them is in place. So at any moment the mailer sees either
// the old list or the new one, and every file a list names is whole.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "game/league/wire/ftn_address.h"
#include "game/league/mailer/host_path.h"
#include "game/league/mailer/outbound_paths.h"
#include "platform/text/fixed_string.h"

enum class MailStatus {
  kOk,
  kBusy,    // the address's busy flag is held by the mailer or another program: try later
  kFailed,  // a file operation failed; `message` says which
};

struct MailResult {
  MailStatus status = MailStatus::kOk;
  int error = 0;   // the DOS error with kFailed
  String message;  // for the league log: what failed, or who holds the flag; empty when ok
  bool ok() const { return status == MailStatus::kOk; }
};

// The marker our busy flags hold: "quizlord PID\n".
constexpr std::string_view kBusyFlagMarker = "quizlord ";

// A mailer's busy flag (NAME.bsy), held while the object lives and holds it.
class BusyFlag {
 public:
  BusyFlag() = default;
  ~BusyFlag() { Release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Creates the flag exclusively, holding "quizlord PID\n". When it exists and holds our marker
  // with a PID that is not running (a program of ours that was killed), it is removed and the
  // create tried once more. Any other flag (the mailer's, another program's, ours of a running
  // PID, or unreadable) is left alone: kBusy. REQUIRES: nothing held yet.
  MailResult Take(std::string_view path);
  // Brings the flag, marker and name, to the disk: before anything else is synced while it is
  // held, since that sync could bring its name there without its marker.
  MailResult Sync();
  // Removes the flag when held (and only then).
  void Release();
  bool held() const { return held_; }

 private:
  HostPath path_;
  bool held_ = false;
};

// Writes `bytes` as DIRECTORY/NAME crash-safely: to DIRECTORY/.NAME.tmp (a dot name no mailer
// sends), synced, renamed over NAME, the directory synced. A leftover temporary is overwritten.
// On failure the temporary is removed and NAME is as it was.
MailResult WriteFileSafely(std::string_view directory, std::string_view name,
                           std::span<const std::uint8_t> bytes);

// Which of our files a new one supersedes, asked of file names (no folder) that lie in the
// spool (queueing) or the filebox folder (placing); the new file's own name is never asked.
// The board: every other ".qlb" (one hub). The hub: another ".qls" listed in this member's
// flow file, or in its filebox folder.
struct Superseded {
  bool (*test)(const void* context, std::string_view name) = nullptr;
  const void* context = nullptr;
  bool operator()(std::string_view name) const { return test != nullptr && test(context, name); }
};
// A name ending in `extension` (any letter case; a string that outlives the test, such as
// ".qlb"): the usual test, for every case above.
Superseded SupersededByExtension(const char* extension);

struct FlowTarget {
  std::string_view outbound;  // the mailer's outbound folder for the address's zone
  FtnAddress address;         // where the file goes
  Flavour flavour = Flavour::kCrash;
  bool make_outbound = false;  // a zone's folder ("OUT.zzz"), made when missing (its parent must exist)
};

// Lists SPOOL/NAME (it must exist; SPOOL an absolute path) in the target's flow file, under
// its busy flag (a point's folder is made when missing, and so is the outbound with
// `make_outbound`). The new flow file keeps every line of
// the old one byte for byte, except lines naming a file SPOOL/X (as "^path", "#path" or
// "path") for which `superseded(X)` holds; it adds "^SPOOL/NAME" unless the file is listed
// already (a line starting '~' was sent and lists nothing). It is written as OUT/nnnnffff.qlw
// (an extension no mailer reads) and synced before the flag is taken, and renamed over the flow
// file under the flag when the flow file is still the one it was made from (else made again
// under the flag); the flag is let go, the folder synced, and only then are the dropped lines'
// files deleted (best effort). kBusy: nothing changed; try later. A flow file over 64 KiB is
// not rewritten (kFailed).
MailResult QueueInFlowFile(const FlowTarget& target, std::string_view spool, std::string_view name,
                           Superseded superseded);

// Deletes the files of `directory` for which `superseded(name)` holds (not `keep`, no dot
// names): packets left in the spool by a queueing that could not be done.
MailResult RemoveSuperseded(std::string_view directory, std::string_view keep, Superseded superseded);

// Places `bytes` as FOLDER/NAME (the folder and the folders above it made when missing) through
// WriteFileSafely, then deletes the folder's files that `superseded` names (best effort).
MailResult PlaceInFilebox(std::string_view folder, std::string_view name,
                          std::span<const std::uint8_t> bytes, Superseded superseded);
