#include "game/league/mailer/mailer_outbound.h"

#include <cstdio>
#include <cstring>

#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"
#include "platform/process/process_identity.h"
#include "platform/text/upper_case.h"

namespace {

using platform::Files;
using platform::kDosOk;

// A flow file larger than this is refused: ours hold a line or two, a busy node's a few hundred.
constexpr std::size_t kMaxFlowFileBytes = 65536;
// Superseded files noted in one rewrite or one folder's listing.
constexpr int kMaxNoted = 256;
constexpr std::size_t kMaxNotedName = 64;

std::uint8_t flow_bytes[kMaxFlowFileBytes];
// The flow file as it is once the busy flag is held, to compare with what was read before.
std::uint8_t held_flow_bytes[kMaxFlowFileBytes];
// The old lines kept, a line end and "^" + a spool path + a line end.
std::uint8_t new_flow_bytes[kMaxFlowFileBytes + platform::kHostPathMax + 8];
FixedString<kMaxNotedName> noted_names[kMaxNoted];

MailResult Failed(int error, const char* what, std::string_view path) {
  MailResult result;
  result.status = MailStatus::kFailed;
  result.error = error;
  char text[String::kCapacity + 1];
  std::snprintf(text, sizeof text, "%s %.*s failed (error %d)", what, static_cast<int>(path.size()), path.data(),
                error);
  result.message = text;
  return result;
}

MailResult Busy(std::string_view path, const char* holder) {
  MailResult result;
  result.status = MailStatus::kBusy;
  char text[String::kCapacity + 1];
  std::snprintf(text, sizeof text, "%.*s is held by %s", static_cast<int>(path.size()), path.data(), holder);
  result.message = text;
  return result;
}

// The directory a path's last component is in ("." for none).
HostPath DirectoryOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return HostPath(".");
  return HostPath(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

// A folder as league.cfg gives it, without a slash at its end (but "/" itself).
std::string_view WithoutEndSlash(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

bool DotName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Reads a whole file of at most `size` bytes; `got` is its length. A larger file is refused
// with kDosAccessDenied.
int ReadSmallFile(const char* path, std::uint8_t* data, std::size_t size, std::size_t& got) {
  got = 0;
  int handle;
  int error = Files().Open(path, platform::OpenMode::kRead, handle);
  if (error != kDosOk) return error;
  for (;;) {
    std::size_t part = 0;
    if (got == size) {
      std::uint8_t probe;
      error = Files().Read(handle, -1, &probe, 1, part);
      if (error == kDosOk && part != 0) error = platform::kDosAccessDenied;
      break;
    }
    error = Files().Read(handle, -1, data + got, size - got, part);
    if (error != kDosOk || part == 0) break;
    got += part;
  }
  Files().Close(handle);
  return error;
}

// The PID of a flag holding exactly our marker, else 0.
int OurFlagPid(std::string_view text) {
  if (text.substr(0, kBusyFlagMarker.size()) != kBusyFlagMarker) return 0;
  text.remove_prefix(kBusyFlagMarker.size());
  if (text.empty() || text.back() != '\n') return 0;
  text.remove_suffix(1);
  if (text.empty() || text.size() > 9) return 0;
  int pid = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return 0;
    pid = pid * 10 + (ch - '0');
  }
  return pid;
}

// Writes, syncs (unless `sync` is false) and closes; the handle is closed on every path.
int WriteAndClose(int handle, std::span<const std::uint8_t> bytes, bool sync = true) {
  int error = Files().Write(handle, 0, bytes.data(), bytes.size());
  if (error == kDosOk && sync) error = Files().Sync(handle);
  int close_error = Files().Close(handle);
  return error != kDosOk ? error : close_error;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && platform::SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Busy flag

namespace {

// ".NAME.PID" beside the flag NAME: where a flag's marker is written before it takes the flag's
// name.
HostPath MarkerPath(std::string_view flag, int pid) {
  const std::size_t slash = flag.rfind('/');
  HostPath path(slash == std::string_view::npos ? std::string_view() : flag.substr(0, slash + 1));
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%d", pid);
  path.Append(".").Append(slash == std::string_view::npos ? flag : flag.substr(slash + 1)).Append(suffix);
  return path;
}

// Removes the markers ".NAME.PID" of the flag NAME that programs killed before they could rename
// them left behind (their PID no longer runs). Best effort.
void RemoveLeftoverMarkers(std::string_view flag) {
  struct Listing {
    std::string_view prefix;
    int count = 0;
    int pids[16] = {};
  };
  const std::size_t slash = flag.rfind('/');
  const HostPath folder = DirectoryOf(flag);
  char prefix[kMaxNotedName + 2];
  const std::string_view name = slash == std::string_view::npos ? flag : flag.substr(slash + 1);
  if (name.size() > kMaxNotedName) return;
  std::snprintf(prefix, sizeof prefix, ".%.*s.", static_cast<int>(name.size()), name.data());
  Listing listing{prefix};
  Files().ListDirectory(
      folder.c_str(),
      [](void* context, const char* entry) {
        Listing& found = *static_cast<Listing*>(context);
        std::string_view text = entry;
        if (text.substr(0, found.prefix.size()) != found.prefix || found.count == 16) return;
        text.remove_prefix(found.prefix.size());
        int pid = 0;
        for (char ch : text) pid = ch >= '0' && ch <= '9' && pid < 100000000 ? pid * 10 + (ch - '0') : -1;
        if (pid > 0 && !platform::ProcessRunning(pid)) found.pids[found.count++] = pid;
      },
      &listing);
  for (int i = 0; i < listing.count; ++i) Files().Remove(MarkerPath(flag, listing.pids[i]).c_str());
}

}  // namespace

MailResult BusyFlag::Take(std::string_view path) {
  path_ = HostPath(path);
  if (path_.too_long()) return Failed(platform::kDosPathNotFound, "Creating", path);
  char marker[32];
  const int pid = platform::CurrentProcessId();
  int length = std::snprintf(marker, sizeof marker, "quizlord %d\n", pid);
  // The marker is written under a dot name of this process and renamed to the flag's name only
  // where none exists: a program killed at any moment never leaves an empty flag, which would
  // look like the mailer's and hold the address for ever. It is not synced (Sync): a power loss
  // can leave the flag only where something brought its name to the disk while it was held.
  const HostPath own = MarkerPath(path, pid);
  if (own.too_long()) return Failed(platform::kDosPathNotFound, "Creating", own.view());
  for (int attempt = 0; attempt < 2; ++attempt) {
    int handle;
    int error = Files().Open(own.c_str(), platform::OpenMode::kCreate, handle);
    if (error != kDosOk) return Failed(error, "Creating", own.view());
    error = WriteAndClose(handle, std::span(reinterpret_cast<const std::uint8_t*>(marker), static_cast<std::size_t>(length)),
                          false);
    if (error == kDosOk) error = Files().Rename(own.c_str(), path_.c_str(), false);
    if (error == kDosOk) {
      held_ = true;
      RemoveLeftoverMarkers(path);
      return {};
    }
    Files().Remove(own.c_str());
    if (error != platform::kDosAccessDenied || Files().Look(path_.c_str(), false).kind == platform::EntryKind::kMissing) {
      return Failed(error, "Creating", path);
    }
    std::uint8_t text[64];
    std::size_t got = 0;
    error = ReadSmallFile(path_.c_str(), text, sizeof text, got);
    if (error == platform::kDosFileNotFound) continue;  // released meanwhile
    const int holder = error == kDosOk ? OurFlagPid(std::string_view(reinterpret_cast<const char*>(text), got)) : 0;
    if (holder == 0 || attempt > 0) return Busy(path, "the mailer or another program");
    if (platform::ProcessRunning(holder)) return Busy(path, "a running quizlord");
    // A leftover of ours, from a program killed while it held the flag.
    error = Files().Remove(path_.c_str());
    if (error != kDosOk && error != platform::kDosFileNotFound) return Failed(error, "Removing", path);
  }
  return Busy(path, "another program");
}

MailResult BusyFlag::Sync() {
  int handle;
  int error = Files().Open(path_.c_str(), platform::OpenMode::kRead, handle);
  if (error != kDosOk) return Failed(error, "Syncing", path_.view());
  error = Files().Sync(handle);
  Files().Close(handle);
  if (error != kDosOk) return Failed(error, "Syncing", path_.view());
  return {};
}

void BusyFlag::Release() {
  if (!held_) return;
  Files().Remove(path_.c_str());
  held_ = false;
}

// ---------------------------------------------------------------------------------------------
// Files

MailResult WriteFileSafely(std::string_view directory, std::string_view name, std::span<const std::uint8_t> bytes) {
  HostPath temporary(WithoutEndSlash(directory));
  temporary.Join(".").Append(name).Append(".tmp");
  HostPath final_path(WithoutEndSlash(directory));
  final_path.Join(name);
  if (temporary.too_long() || final_path.too_long()) return Failed(platform::kDosPathNotFound, "Writing", final_path.view());
  int handle;
  int error = Files().Open(temporary.c_str(), platform::OpenMode::kCreate, handle);
  if (error != kDosOk) return Failed(error, "Creating", temporary.view());
  error = WriteAndClose(handle, bytes);
  if (error != kDosOk) {
    Files().Remove(temporary.c_str());
    return Failed(error, "Writing", temporary.view());
  }
  error = Files().Rename(temporary.c_str(), final_path.c_str(), true);
  if (error != kDosOk) {
    Files().Remove(temporary.c_str());
    return Failed(error, "Renaming to", final_path.view());
  }
  HostPath folder(WithoutEndSlash(directory));
  error = Files().SyncDirectory(folder.c_str());
  if (error != kDosOk) return Failed(error, "Syncing", folder.view());
  return {};
}

Superseded SupersededByExtension(const char* extension) {
  return {[](const void* context, std::string_view name) {
            return EndsWithIgnoringCase(name, static_cast<const char*>(context));
          },
          extension};
}

MailResult RemoveSuperseded(std::string_view directory, std::string_view keep, Superseded superseded) {
  struct Listing {
    std::string_view keep;
    Superseded superseded;
    int count = 0;
  } listing{keep, superseded};
  HostPath folder(WithoutEndSlash(directory));
  if (folder.too_long()) return Failed(platform::kDosPathNotFound, "Listing", directory);
  bool listed = Files().ListDirectory(
      folder.c_str(),
      [](void* context, const char* entry) {
        Listing& listing = *static_cast<Listing*>(context);
        std::string_view name = entry;
        // A temporary left by a killed write goes with the file it was to become.
        std::string_view file = name;
        if (DotName(file) && file.size() > 5 && file.substr(file.size() - 4) == ".tmp") {
          file = file.substr(1, file.size() - 5);
        }
        if (DotName(file) || file == listing.keep || name.size() > kMaxNotedName || !listing.superseded(file)) return;
        if (listing.count < kMaxNoted) noted_names[listing.count++] = name;
      },
      &listing);
  if (!listed) return Failed(platform::kDosPathNotFound, "Listing", folder.view());
  MailResult result;
  for (int i = 0; i < listing.count; ++i) {
    HostPath path(folder.view());
    path.Join(noted_names[i].view());
    int error = Files().Remove(path.c_str());
    if (error != kDosOk && error != platform::kDosFileNotFound && result.ok()) result = Failed(error, "Removing", path.view());
  }
  return result;
}

MailResult PlaceInFilebox(std::string_view folder, std::string_view name, std::span<const std::uint8_t> bytes,
                          Superseded superseded) {
  HostPath path(WithoutEndSlash(folder));
  if (path.too_long()) return Failed(platform::kDosPathNotFound, "Making", folder);
  // Each folder from the top down, so that a filebox base the sysop named but never made is made
  // with the member's folder in it.
  for (std::size_t slash = path.view().find('/', 1); slash != std::string_view::npos;
       slash = path.view().find('/', slash + 1)) {
    const HostPath above(path.view().substr(0, slash));
    const int error = Files().MakeDirectory(above.c_str());
    if (error != kDosOk) return Failed(error, "Making", above.view());
  }
  int error = Files().MakeDirectory(path.c_str());
  if (error != kDosOk) return Failed(error, "Making", path.view());
  MailResult result = WriteFileSafely(folder, name, bytes);
  if (!result.ok()) return result;
  RemoveSuperseded(folder, name, superseded);  // best effort: the new file is in place
  return {};
}

// ---------------------------------------------------------------------------------------------
// Flow files

namespace {

// What a rewrite of one flow file finds in it.
struct FlowRewrite {
  std::string_view spool;  // without an end slash
  std::string_view name;
  Superseded superseded;
  bool listed = false;  // the new file has a line already
  int dropped = 0;      // names in noted_names
  std::size_t size = 0;  // bytes in new_flow_bytes
};

// The file a line lists when it lies in the spool ("" for any other line). A line starting
// '~' or '!' was sent (or is to be skipped) and lists nothing; '^', '-' and '#' are what the
// mailer does with the file after sending.
std::string_view SpoolFileOfLine(std::string_view line, std::string_view spool) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '~' || line[0] == '!') return {};
  if (line[0] == '^' || line[0] == '-' || line[0] == '#') line.remove_prefix(1);
  if (line.size() <= spool.size() + 1 || line.substr(0, spool.size()) != spool) return {};
  line.remove_prefix(spool.size());
  if (line[0] != '/' && spool != "/") return {};
  if (line[0] == '/') line.remove_prefix(1);
  if (line.find('/') != std::string_view::npos) return {};
  return line;
}

void Keep(FlowRewrite& rewrite, std::string_view bytes) {
  std::memcpy(new_flow_bytes + rewrite.size, bytes.data(), bytes.size());
  rewrite.size += bytes.size();
}

// The new flow file's bytes from the old one's, into new_flow_bytes.
void RewriteFlow(FlowRewrite& rewrite, std::string_view old_flow) {
  std::string_view line_end = "\n";
  std::string_view rest = old_flow;
  bool first = true;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    if (first && line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") line_end = "\r\n";
    first = false;
    std::string_view file = SpoolFileOfLine(line, rewrite.spool);
    if (!file.empty() && file == rewrite.name) rewrite.listed = true;
    if (!file.empty() && file != rewrite.name && rewrite.superseded(file)) {
      if (rewrite.dropped < kMaxNoted && file.size() <= kMaxNotedName) noted_names[rewrite.dropped++] = file;
      continue;
    }
    Keep(rewrite, line);
  }
  if (rewrite.listed) return;
  if (rewrite.size > 0 && new_flow_bytes[rewrite.size - 1] != '\n') Keep(rewrite, line_end);
  Keep(rewrite, "^");
  Keep(rewrite, rewrite.spool);
  if (rewrite.spool != "/") Keep(rewrite, "/");
  Keep(rewrite, rewrite.name);
  Keep(rewrite, line_end);
}

// Reads the flow file (none: empty).
MailResult ReadFlow(const HostPath& flow, std::uint8_t* bytes, std::size_t& got) {
  const int error = ReadSmallFile(flow.c_str(), bytes, kMaxFlowFileBytes, got);
  if (error == platform::kDosFileNotFound) {
    got = 0;
  } else if (error != kDosOk) {
    return Failed(error, "Reading", flow.view());
  }
  return {};
}

// Writes the rewrite's bytes as the temporary flow file, brought to the disk; none is left when
// that fails.
MailResult WriteFlowTemporary(const HostPath& temporary, const FlowRewrite& rewrite) {
  int handle;
  int error = Files().Open(temporary.c_str(), platform::OpenMode::kCreate, handle);
  if (error != kDosOk) return Failed(error, "Creating", temporary.view());
  error = WriteAndClose(handle, std::span<const std::uint8_t>(new_flow_bytes, rewrite.size));
  if (error != kDosOk) {
    Files().Remove(temporary.c_str());
    return Failed(error, "Writing", temporary.view());
  }
  return {};
}

}  // namespace

MailResult QueueInFlowFile(const FlowTarget& target, std::string_view spool, std::string_view name,
                           Superseded superseded) {
  spool = WithoutEndSlash(spool);
  HostPath packet(spool);
  packet.Join(name);
  if (packet.too_long() || spool.size() + name.size() + 2 > platform::kHostPathMax) {
    return Failed(platform::kDosPathNotFound, "Queueing", packet.view());
  }
  if (Files().Look(packet.c_str(), false).kind != platform::EntryKind::kFile) {
    return Failed(platform::kDosFileNotFound, "Queueing", packet.view());
  }
  if (target.make_outbound) {
    const HostPath zone(WithoutEndSlash(target.outbound));
    int error = zone.too_long() ? platform::kDosPathNotFound : Files().MakeDirectory(zone.c_str());
    if (error != kDosOk) return Failed(error, "Making", zone.view());
  }
  if (HostPath points = PointFolder(target.outbound, target.address); points.size() > 0) {
    int error = points.too_long() ? platform::kDosPathNotFound : Files().MakeDirectory(points.c_str());
    if (error != kDosOk) return Failed(error, "Making", points.view());
  }
  HostPath flow = FlowFilePath(target.outbound, target.address, target.flavour);
  HostPath temporary = OutboundStem(target.outbound, target.address).Append(".qlw");
  if (flow.too_long() || temporary.too_long()) return Failed(platform::kDosPathNotFound, "Writing", flow.view());
  // The new flow file is made from the one there now and brought to the disk before the busy flag
  // is taken; under the flag it takes the old one's place if that is still what it was made
  // from. So nothing is synced while the flag is held, and the flag needs no sync of its own;
  // only a list made again under the flag (the old one changed) syncs the flag first.
  std::size_t got = 0;
  MailResult result = ReadFlow(flow, flow_bytes, got);
  if (!result.ok()) return result;
  // Now the noted names are the rewrite's: nothing else runs until they are deleted.
  FlowRewrite rewrite{spool, name, superseded};
  RewriteFlow(rewrite, std::string_view(reinterpret_cast<const char*>(flow_bytes), got));
  result = WriteFlowTemporary(temporary, rewrite);
  if (!result.ok()) return result;
  BusyFlag flag;
  if (MailResult taken = flag.Take(BusyFlagPath(target.outbound, target.address).view()); !taken.ok()) {
    Files().Remove(temporary.c_str());
    return taken;
  }
  std::size_t now = 0;
  result = ReadFlow(flow, held_flow_bytes, now);
  if (result.ok() && (now != got || std::memcmp(held_flow_bytes, flow_bytes, got) != 0)) {
    rewrite = FlowRewrite{spool, name, superseded};
    RewriteFlow(rewrite, std::string_view(reinterpret_cast<const char*>(held_flow_bytes), now));
    result = flag.Sync();
    if (result.ok()) result = WriteFlowTemporary(temporary, rewrite);
  }
  int error = result.ok() ? Files().Rename(temporary.c_str(), flow.c_str(), true) : kDosOk;
  if (!result.ok() || error != kDosOk) {
    Files().Remove(temporary.c_str());
    return result.ok() ? Failed(error, "Writing", flow.view()) : result;
  }
  flag.Release();
  HostPath folder = DirectoryOf(flow.view());
  error = Files().SyncDirectory(folder.c_str());
  if (error != kDosOk) return Failed(error, "Syncing", folder.view());
  for (int i = 0; i < rewrite.dropped; ++i) {
    HostPath dropped(spool);
    dropped.Join(noted_names[i].view());
    Files().Remove(dropped.c_str());  // best effort: no list names it any longer
  }
  return {};
}
