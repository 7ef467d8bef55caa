/*
 * Takes arrivals out of an inbound folder by renaming them into a work folder, where the name
 * "PID-N-NAME" records which process claimed them. The rename decides between competing claimers:
 * one gets the file, and the others find it gone. ClaimArrivals first hands over leftovers of
 * claimers no longer running, then lists, claims and visits the inbound batch by batch. Each
 * listing runs through the NoteEntry callback, which fills one file-wide batch, so a visitor must
 * not call ClaimArrivals itself.
 */
#include "game/league/mailer/mailer_inbound.h"

#include <cstdio>

#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"
#include "platform/process/process_identity.h"
#include "platform/text/upper_case.h"

namespace {

using platform::Files;
using platform::kDosOk;

// "PID-N-" in front of an arrival's name.
using WorkName = FixedString<kMaxArrivalName + 24>;

// Shared by both listings: each new one overwrites the names from index 0, so the names of one
// have to be used up before the next begins.
WorkName batch[kMaxArrivalBatch];
// Goes up on every attempt, failed ones included, so this process does not try the same work name
// twice.
int claim_count = 0;  // N of the names this process gives

bool Digits(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

// Splits "PID-N-NAME"; false for any other name.
bool SplitWorkName(std::string_view work_name, int& pid, std::string_view& original) {
  // Only the first two dashes split the name, so the original may hold dashes itself:
  // "812-3-a-b.qlb" gives pid 812 and "a-b.qlb".
  std::size_t first = work_name.find('-');
  if (first == std::string_view::npos) return false;
  std::size_t second = work_name.find('-', first + 1);
  if (second == std::string_view::npos || second + 1 >= work_name.size()) return false;
  std::string_view pid_text = work_name.substr(0, first);
  // Nine digits at most keep the pid below 1000000000, so the sum built below cannot overflow a
  // 32-bit int.
  if (!Digits(pid_text, 9) || !Digits(work_name.substr(first + 1, second - first - 1), 10)) return false;
  pid = 0;
  for (char ch : pid_text) pid = pid * 10 + (ch - '0');
  // A view into `work_name`, valid only as long as the text behind it.
  original = work_name.substr(second + 1);
  return true;
}

MailResult Failed(int error, const char* text) {
  MailResult result;
  result.status = MailStatus::kFailed;
  result.error = error;
  result.message = text;
  return result;
}

MailResult FailedOn(int error, const char* what, std::string_view path) {
  char text[String::kCapacity + 1];
  // The path is a view that need not end in a zero byte, hence the explicit length. A message that
  // is too long is cut to the buffer.
  std::snprintf(text, sizeof text, "%s %.*s failed (error %d)", what, static_cast<int>(path.size()), path.data(), error);
  return Failed(error, text);
}

// What NoteEntry needs to know and reports back through the context pointer: the kind wanted and
// the folder type go in, the count and the full mark come out.
struct Listing {
  ArrivalKind kind;
  bool work;  // listing the work folder: leftovers
  int count = 0;
  bool full = false;
};

void NoteEntry(void* context, const char* entry) {
  Listing& listing = *static_cast<Listing*>(context);
  std::string_view name = entry;
  if (listing.work) {
    int pid = 0;
    std::string_view original;
    if (!SplitWorkName(name, pid, original) || ClassifyArrival(original) != listing.kind) return;
    // Claimed by a claimer still at work on it.
    if (pid != platform::CurrentProcessId() && platform::ProcessRunning(pid)) return;
  } else if (ClassifyArrival(name) != listing.kind) {
    return;
  }
  // Set only when one more matching entry turns up, so a folder with exactly kMaxArrivalBatch of
  // them does not count as full.
  if (listing.count == kMaxArrivalBatch) {
    listing.full = true;
    return;
  }
  batch[listing.count++] = name;
}

// Renames INBOUND/NAME into WORK under a name of ours; `work_name` is that name. False when
// another claimer took it first, or with `failure` set when it failed.
bool Claim(std::string_view inbound, std::string_view work, std::string_view name, WorkName& work_name,
           MailResult& failure) {
  HostPath from(inbound);
  from.Join(name);
  for (int attempt = 0; attempt < 8; ++attempt) {
    char prefix[32];
    // Two signed 32-bit numbers and two dashes take at most 24 characters, so the prefix fits.
    std::snprintf(prefix, sizeof prefix, "%d-%d-", platform::CurrentProcessId(), ++claim_count);
    work_name = prefix;
    work_name.Append(name);
    HostPath to(work);
    to.Join(work_name.view());
    if (from.too_long() || to.too_long()) {
      failure = FailedOn(platform::kDosPathNotFound, "Claiming", from.view());
      return false;
    }
    int error = Files().Rename(from.c_str(), to.c_str(), false);
    if (error == kDosOk) return true;
    // The file went to another claimer between the listing and this rename. `failure` stays
    // untouched, which tells the caller that nothing went wrong.
    if (error == platform::kDosFileNotFound) return false;
    // A name left by an earlier process of our PID: the next count.
    if (error == platform::kDosAccessDenied && Files().Look(to.c_str(), false).kind != platform::EntryKind::kMissing) {
      continue;
    }
    if (error == platform::kDosNotSameDevice) {
      char text[String::kCapacity + 1];
      std::snprintf(text, sizeof text, "the inbound %.*s and the work folder %.*s are on different file systems",
                    static_cast<int>(inbound.size()), inbound.data(), static_cast<int>(work.size()), work.data());
      failure = Failed(error, text);
    } else {
      failure = FailedOn(error, "Claiming", from.view());
    }
    return false;
  }
  // All eight names tried were already taken.
  failure = FailedOn(platform::kDosAccessDenied, "Claiming", from.view());
  return false;
}

}  // namespace

ArrivalKind ClassifyArrival(std::string_view name) {
  // The leading dot also rules out "." and "..", and a slash would make the name point outside its
  // folder.
  if (name.empty() || name[0] == '.' || name.size() > kMaxArrivalName || name.find('/') != std::string_view::npos) {
    return ArrivalKind::kNone;
  }
  // One numeric suffix of up to nine digits is ignored: "a.qlb.12" is judged as "a.qlb" and is a
  // board packet.
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && Digits(name.substr(dot + 1), 9)) {
    name = name.substr(0, dot);
  }
  // Guards the subtraction below against wrapping round, and asks for at least one character
  // before the extension.
  if (name.size() <= 4) return ArrivalKind::kNone;
  std::string_view extension = name.substr(name.size() - 4);
  if (platform::SameIgnoringCase(extension, ".qlb")) return ArrivalKind::kBoardPacket;
  if (platform::SameIgnoringCase(extension, ".qls")) return ArrivalKind::kSnapshot;
  return ArrivalKind::kNone;
}

std::string_view OriginalArrivalName(std::string_view work_name) {
  int pid = 0;
  std::string_view original;
  return SplitWorkName(work_name, pid, original) ? original : work_name;
}

MailResult ClaimArrivals(std::string_view inbound, std::string_view work, ArrivalKind kind,
                         void (*visit)(void* context, std::string_view work_name), void* context) {
  HostPath work_folder(work);
  HostPath inbound_folder(inbound);
  Listing leftovers{kind, true};
  // Leftovers are listed before anything is claimed: fresh claims carry our own pid and would
  // otherwise be listed here and visited a second time.
  if (work_folder.too_long() || !Files().ListDirectory(work_folder.c_str(), NoteEntry, &leftovers)) {
    return FailedOn(platform::kDosPathNotFound, "Listing", work);
  }
  // One batch at most; further leftovers stay in the work folder for a later call.
  for (int i = 0; i < leftovers.count; ++i) visit(context, batch[i].view());

  MailResult result;
  for (;;) {
    Listing arrivals{kind, false};
    if (inbound_folder.too_long() || !Files().ListDirectory(inbound_folder.c_str(), NoteEntry, &arrivals)) {
      return FailedOn(platform::kDosPathNotFound, "Listing", inbound);
    }
    int claimed = 0;
    for (int i = 0; i < arrivals.count; ++i) {
      WorkName work_name;
      MailResult failure;
      if (!Claim(inbound, work, batch[i].view(), work_name, failure)) {
        // Keeps the first real failure and goes on with the other arrivals. After a lost race
        // `failure` is still a default result, so the copy changes nothing.
        if (result.ok()) result = failure;
        continue;
      }
      ++claimed;
      visit(context, work_name.view());
    }
    // A full batch leaves more behind: list again while that gets somewhere.
    if (!arrivals.full || claimed == 0) break;
  }
  return result;
}
