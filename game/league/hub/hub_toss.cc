#include "game/league/hub/hub_toss.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "game/league/board/board_side.h"
#include "game/league/board/board_toss.h"
#include "game/league/hub/hub_rules.h"
#include "game/league/hub/hub_state.h"
#include "game/league/hub/hub_text.h"
#include "game/league/league_files.h"
#include "game/league/mailer/mailer_inbound.h"
#include "game/league/mailer/mailer_outbound.h"
#include "game/league/mailer/outbound_paths.h"
#include "game/league/wire/ftn_address.h"
#include "game/league/wire/league_packet.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_system.h"

namespace {

using hub_text::Fail;
using hub_text::Hex16;
using hub_text::Line;
using hub_text::Log;

String WorkName(std::string_view work_name) {
  String name = kWorkFolder;
  name.Append('/');
  name.Append(work_name);
  return name;
}

struct Arrival {
  std::string work_name;
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  bool too_large = false;
  std::string_view not_a_file;  // the reason it is put aside unread
  std::uint32_t sequence = 0;  // for the order they are taken in
  FixedString<40> sender;      // whose players are read before it is taken
};

struct ClaimRun {
  const GameFiles* files;
  std::vector<Arrival> arrivals;
  std::string failure;  // the first read that failed: the file stays in work/ for the next run
};

void VisitPacket(void* context, std::string_view work_name) {
  ClaimRun& run = *static_cast<ClaimRun*>(context);
  Arrival arrival;
  arrival.work_name = work_name;
  arrival.not_a_file = NotAFileReason(*run.files, work_name);
  if (!arrival.not_a_file.empty()) {
    run.arrivals.push_back(std::move(arrival));
    return;
  }
  const String name = run.files->Path(WorkName(work_name));
  // The size first: a file far beyond any packet is put aside unread.
  platform::RecordFile file;
  int error = file.Open(name, 1, platform::RecordFile::Mode::kRead);
  if (error == platform::kDosOk) {
    arrival.size = static_cast<std::size_t>(file.RecordCount());
    file.Close();
    arrival.too_large = arrival.size > kMaxLeaguePacketBytes;
    if (!arrival.too_large) error = ReadAllBytes(name, arrival.bytes);
  }
  if (error != platform::kDosOk) {
    if (run.failure.empty()) run.failure = Line(FileFailureText(error));
    return;
  }
  BoardPacket packet;
  DecodeReason reason;
  if (!arrival.too_large && DecodeBoardPacket(arrival.bytes, packet, reason)) {
    arrival.sequence = packet.Header.Sequence;
    arrival.sender = packet.Header.Sender;
  }
  run.arrivals.push_back(std::move(arrival));
}

// One toss: what it read and changed of the hub, and what it reports.
struct Toss {
  Toss(const GameFiles& files, const LeagueConfig& config, HubRunReport& report, std::string& message)
      : files(files), config(config), report(report), message(message), clock(HubClockNow()) {}

  const GameFiles& files;
  const LeagueConfig& config;
  HubRunReport& report;
  std::string& message;
  HubClock clock;
  HubState hub;
  bool changed = false;            // saved under the next hub sequence
  std::vector<std::string> taken;  // claimed packets, deleted once hub.dat holds what they did
};

// Counts a verdict into the report and logs it as "WHAT applied: ..." or "WHAT dropped: ...",
// a bad one as "BAD: ...".
void NoteVerdict(Toss& toss, const ArrivalVerdict& verdict, std::string_view what, std::string_view bad) {
  switch (verdict.Outcome) {
    case ArrivalOutcome::kApplied:
      ++toss.report.Applied;
      toss.changed = true;
      Log(toss.files, what, " applied: ", verdict.Reason);
      break;
    case ArrivalOutcome::kDropped:
      ++toss.report.Dropped;
      Log(toss.files, what, " dropped: ", verdict.Reason);
      break;
    case ArrivalOutcome::kBad:
      ++toss.report.Bad;
      Log(toss.files, bad, ": ", verdict.Reason);
      break;
  }
  if (verdict.SeasonEnded) Log(toss.files, "season ", toss.hub.PreviousSeason, " ended: the target was reached");
}

// The hub's own board (its address among the members): counted from user.dat, and its packet
// merged directly when it holds anything the hub has not merged yet.
bool TakeOwnBoard(Toss& toss, BoardState& own) {
  const GameFiles& files = toss.files;
  const LeagueConfig& config = toss.config;
  HubState& hub = toss.hub;
  String text;
  if (!PrepareBoard(files, own, text)) return Fail(toss.message, text);
  bool counted = false;
  const int error = RecountBoardTotals(files, counted);
  if (error != platform::kDosOk) return Fail(toss.message, FileFailureText(error));
  BuiltPacket next;
  if (!ComposeBoardPacket(files, config, own, own.Sequence + 1, next, text)) return Fail(toss.message, text);
  if (HubMember* member = FindMember(hub, FormatFtnAddress(config.Address));
      member != nullptr && !LoadMemberPlayers(files, hub, *member, toss.message)) {
    return false;
  }
  // Only a packet with news takes a sequence number: the same players again would only make a
  // new snapshot of the same league at every run.
  HubState trial = hub;
  if (TakeBoardPacket(trial, config, next.Bytes, toss.clock).Outcome == ArrivalOutcome::kApplied) {
    const HubMember* before = FindMember(hub, FormatFtnAddress(config.Address));
    const HubMember* after = FindMember(trial, FormatFtnAddress(config.Address));
    if (before != nullptr && after != nullptr && before->Current == after->Current &&
        before->Previous == after->Previous && before->Incarnation == after->Incarnation) {
      return true;
    }
  }
  if (!BuildBoardPacket(files, config, own, next, text)) return Fail(toss.message, text);
  const std::string what = Line("own packet ", own.Sequence);
  NoteVerdict(toss, TakeBoardPacket(hub, config, next.Bytes, toss.clock), what, Line(what, " refused"));
  // The hub has taken it: for the board, it is queued.
  own.Queued = own.Sequence;
  const int written = WriteBoardState(files, own);
  if (written != platform::kDosOk) return Fail(toss.message, FileFailureText(written));
  return true;
}

// Queues (or places) the snapshot for one member. True when it reached the mailer.
bool SendSnapshot(const LeagueConfig& config, const LeagueMemberLine& line, std::uint32_t hub_sequence,
                  std::span<const std::uint8_t> bytes, MailResult& result) {
  const FtnAddressText hub_address = FormatFtnAddress(config.Address);
  const FtnAddressText member_address = FormatFtnAddress(line.Address);
  const WireName name = SnapshotName(config.Tag, hub_address, member_address, hub_sequence);
  const Superseded older = SupersededByExtension(".qls");
  if (!config.Filebox.empty()) {
    HostPath folder(config.Filebox.view());
    folder.Join(FileboxFolderName(line.Address));
    result = PlaceInFilebox(folder.view(), name, bytes, older);
    return result.ok();
  }
  result = WriteFileSafely(config.Spool, name, bytes);
  if (!result.ok()) return false;
  const AddressOutbound outbound = OutboundFor(config, line.Address);
  result = QueueInFlowFile({outbound.Folder.view(), line.Address, config.FlowFlavour, outbound.ZoneFolder},
                           config.Spool, name, older);
  if (result.status == MailStatus::kBusy) {
    // Unlisted, it would wait in the spool for nobody: the next run writes it again.
    HostPath path(config.Spool.view());
    path.Join(name);
    platform::DeleteDosFile(path.view());
  }
  return result.ok();
}

// The snapshots in the spool that a member's flow file lists (in any flavour), by name.
void ListedSnapshots(const LeagueConfig& config, std::set<std::string>& listed) {
  std::string_view spool = config.Spool.view();
  while (spool.size() > 1 && spool.back() == '/') spool.remove_suffix(1);
  for (int i = 0; i < config.MemberCount; ++i) {
    for (Flavour flavour : {Flavour::kCrash, Flavour::kNormal, Flavour::kHold, Flavour::kDirect}) {
      platform::TextFile flow;
      const HostPath outbound = OutboundFor(config, config.Members[i].Address).Folder;
      if (flow.OpenRead(FlowFilePath(outbound.view(), config.Members[i].Address, flavour).view()) != platform::kDosOk) {
        continue;
      }
      while (!flow.Eof()) {
        String line;
        if (flow.ReadLine(line) != platform::kDosOk) break;
        std::string_view path = line.view();
        while (!path.empty() && (path[0] == '^' || path[0] == '#' || path[0] == '~')) path.remove_prefix(1);
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos && path.substr(0, slash) == spool) listed.emplace(path.substr(slash + 1));
      }
    }
  }
}

// Snapshots of ours in the spool that no flow file lists and none is to list: what a run killed
// between writing one and listing it left behind.
void RemoveUnlistedSnapshots(const LeagueConfig& config, const HubState& hub) {
  std::set<std::string> keep;
  ListedSnapshots(config, keep);
  const FtnAddressText hub_address = FormatFtnAddress(config.Address);
  for (int i = 0; i < config.MemberCount; ++i) {
    keep.emplace(SnapshotName(config.Tag, hub_address, FormatFtnAddress(config.Members[i].Address), hub.HubSequence)
                     .view());
  }
  const Superseded unlisted{[](const void* context, std::string_view name) {
                              const auto& kept = *static_cast<const std::set<std::string>*>(context);
                              return ClassifyArrival(name) == ArrivalKind::kSnapshot && !kept.contains(std::string(name));
                            },
                            &keep};
  RemoveSuperseded(config.Spool, "", unlisted);
}

// Whether the spool may hold a snapshot of ours that RemoveUnlistedSnapshots would delete: one
// that is neither the one hub.dat says a member was last queued nor one of the current hub
// sequence, or a temporary. One listing of the spool tells, so that the flow files are read only
// then. (A member's last queued snapshot is in its flow file until the mailer sends it and
// deletes both.)
bool SpoolMayHoldUnlisted(const LeagueConfig& config, const HubState& hub) {
  struct Listing {
    std::unordered_set<std::string> expected;
    bool unlisted = false;
  } listing;
  const FtnAddressText hub_address = FormatFtnAddress(config.Address);
  const std::vector<std::size_t> entries = EntriesOfLines(hub, config);
  for (int i = 0; i < config.MemberCount; ++i) {
    const FtnAddressText member = FormatFtnAddress(config.Members[i].Address);
    listing.expected.emplace(SnapshotName(config.Tag, hub_address, member, hub.HubSequence).view());
    const std::size_t entry = entries[static_cast<std::size_t>(i)];
    if (entry == kNoEntry) continue;
    listing.expected.emplace(SnapshotName(config.Tag, hub_address, member, hub.Members[entry].QueuedHubSequence).view());
  }
  HostPath spool(config.Spool.view());
  const bool listed = platform::Files().ListDirectory(
      spool.c_str(),
      [](void* context, const char* entry) {
        Listing& listing = *static_cast<Listing*>(context);
        std::string_view name = entry;
        const bool temporary = name.size() > 5 && name[0] == '.' && name.ends_with(".tmp");
        if (temporary) name = name.substr(1, name.size() - 5);
        if (ClassifyArrival(name) != ArrivalKind::kSnapshot) return;
        if (temporary || !listing.expected.contains(std::string(name))) listing.unlisted = true;
      },
      &listing);
  return !listed || listing.unlisted;
}


// Removes what a run cut off after saving hub.dat may have left for this one: snapshots that no
// flow file lists (from a send, or the deletion of the one it superseded, cut off) and players
// files hub.dat does not name. Every run that saved or read hub.dat whole does it, whether it
// sends anything or not: the run that left them may have saved all it sent.
void RemoveLeftovers(const GameFiles& files, const LeagueConfig& config, const HubState& hub) {
  if (config.Filebox.empty() && SpoolMayHoldUnlisted(config, hub)) RemoveUnlistedSnapshots(config, hub);
  SweepPlayersFiles(files, hub);
}

// The members that lack the current hub sequence and are due for it get the snapshot, built
// only then: queued to the mailer, or applied to the hub's own board (`own`, when it has one).
// False on a failure that stops the run; a member whose send failed is told in the message and
// tried again by the next run.
bool SendSnapshots(Toss& toss, BoardState* own) {
  const GameFiles& files = toss.files;
  const LeagueConfig& config = toss.config;
  HubState& hub = toss.hub;
  const std::vector<std::size_t> entries = EntriesOfLines(hub, config);
  struct Due {
    const LeagueMemberLine* line;
    HubMember* member;
  };
  std::vector<Due> due;
  for (int i = 0; i < config.MemberCount; ++i) {
    const LeagueMemberLine& line = config.Members[i];
    const bool own_line = SameFtnAddress(line.Address, config.Address);
    const std::size_t entry = entries[static_cast<std::size_t>(i)];
    if ((own_line && own == nullptr) || entry == kNoEntry) continue;
    HubMember& member = hub.Members[entry];
    if (member.QueuedHubSequence == hub.HubSequence) continue;
    if (SnapshotDue(member, hub.HubSequence, config.SnapshotMinutes, toss.clock.now, hub.Rebuilt)) {
      due.push_back({&line, &member});
    } else {
      ++toss.report.SnapshotsLater;
    }
  }
  if (due.empty()) {
    RemoveLeftovers(files, config, hub);
    return true;
  }

  if (!LoadAllPlayers(files, hub, toss.message)) {
    Log(files, toss.message);
    return false;
  }
  const std::unique_ptr<LeagueView> view = BuildLeagueView(hub, config);
  std::vector<std::uint8_t> snapshot(kMaxLeaguePacketBytes);
  std::size_t size = 0;
  // Encoded once; each member's copy is sealed under its own secret as it is sent.
  if (!EncodeLeagueSnapshot(*view, config.Secret, snapshot, size)) {
    Fail(toss.message, "the league's snapshot does not fit a packet");
    Log(files, toss.message);
    return false;
  }
  snapshot.resize(size);
  toss.report.SnapshotBytes = size;
  bool queued = false;
  HubMember* own_member = nullptr;  // applied after the others, which the mailer has by then
  for (const Due& each : due) {
    if (SameFtnAddress(each.line->Address, config.Address)) {
      own_member = each.member;
      continue;
    }
    MailResult result;
    const std::string to = Line("snapshot ", hub.HubSequence, " for ", FormatFtnAddress(each.line->Address));
    SealLeaguePacket(snapshot, each.line->Secret);
    if (!SendSnapshot(config, *each.line, hub.HubSequence, snapshot, result)) {
      if (result.status == MailStatus::kBusy) {
        ++toss.report.SnapshotsWaiting;
        Log(files, to, " waits: ", result.message);
      } else {
        Log(files, to, ": ", result.message);
        if (toss.message.empty()) Fail(toss.message, result.message);
      }
      continue;
    }
    ++toss.report.SnapshotsQueued;
    Log(files, to, " queued");
    each.member->QueuedHubSequence = hub.HubSequence;
    each.member->QueuedAt = toss.clock.now;
    queued = true;
  }
  bool own_failed = false;
  if (own_member != nullptr) {
    String text;
    DecodeReason reason;
    SealLeaguePacket(snapshot, config.Secret);
    if (DecodeLeagueSnapshot(snapshot, *view, reason) && ApplySnapshot(files, config, *own, snapshot, *view, text)) {
      own_member->QueuedHubSequence = hub.HubSequence;
      own_member->QueuedAt = toss.clock.now;
      queued = true;
    } else {
      own_failed = true;
      if (reason.empty()) {
        Fail(toss.message, text);
      } else {
        Fail(toss.message, reason);
      }
      Log(files, "the hub's own board: ", toss.message);
    }
  }
  if (queued && !SaveHub(files, hub, toss.message)) return false;
  RemoveLeftovers(files, config, hub);
  return !own_failed;
}

// The hub as hub.dat holds it (in the game's folders, made where missing), or a new one when
// there is none; given an incarnation when it is of the version before them, every member line
// its entry, and the monthly season ended when a month passed.
bool OpenHub(Toss& toss) {
  const GameFiles& files = toss.files;
  HubState& hub = toss.hub;
  const int folders = MakeHubFolders(files);
  if (folders != platform::kDosOk) return Fail(toss.message, FileFailureText(folders));
  if (!ReadHubRecords(files, hub, toss.message)) {
    if (!toss.message.empty()) return false;
    hub = NewHubState(toss.clock);
    toss.changed = true;
    Log(files, "the hub begins: season 1, incarnation ", Hex16(hub.Incarnation));
  } else if (hub.Incarnation == 0) {
    // A hub.dat of the version before incarnations: this one is the first.
    hub.Incarnation = DrawLeagueIncarnation();
    hub.Begun = toss.clock.now;
    toss.changed = true;
    Log(files, "the hub's incarnation: ", Hex16(hub.Incarnation));
  }
  if (AddMembers(hub, toss.config)) toss.changed = true;
  if (EndSeasonIfMonthPassed(hub, toss.config, toss.clock)) {
    toss.changed = true;
    Log(files, "season ", hub.PreviousSeason, " ended: a new month");
  }
  return true;
}

// Claims the board packets that arrived, in the order each board sent them, whatever order the
// mailer delivered them in. A claim or a read that failed is told in the message and the run
// goes on (what was not claimed or read waits for the next); false when there is no work folder.
bool ClaimBoardPackets(Toss& toss, std::vector<Arrival>& arrivals) {
  HostPath work;
  if (!LeagueHostPath(toss.files, kWorkFolder, work)) return Fail(toss.message, FileFailureText(platform::kDosPathNotFound));
  ClaimRun run{&toss.files, {}, {}};
  const MailResult claimed = ClaimArrivals(toss.config.Inbound, work.view(), ArrivalKind::kBoardPacket, VisitPacket, &run);
  if (!claimed.ok()) {
    Fail(toss.message, claimed.message);
    Log(toss.files, toss.message);
  }
  if (!run.failure.empty()) {
    toss.message = run.failure;
    Log(toss.files, toss.message);
  }
  std::stable_sort(run.arrivals.begin(), run.arrivals.end(),
                   [](const Arrival& a, const Arrival& b) { return a.sequence < b.sequence; });
  arrivals = std::move(run.arrivals);
  return true;
}

// Takes each arrival in turn (TakeBoardPacket): those applied or dropped are deleted once hub.dat
// holds them, the bad ones put aside with their reasons. False when a sender's players cannot be
// read.
bool TakeArrivals(Toss& toss, const std::vector<Arrival>& arrivals) {
  for (const Arrival& arrival : arrivals) {
    const std::string_view original = OriginalArrivalName(arrival.work_name);
    if (HubMember* sender = FindMember(toss.hub, arrival.sender);
        sender != nullptr && !LoadMemberPlayers(toss.files, toss.hub, *sender, toss.message)) {
      Log(toss.files, toss.message);
      return false;
    }
    ArrivalVerdict verdict;
    if (!arrival.not_a_file.empty()) {
      verdict.Reason = arrival.not_a_file;
    } else if (arrival.too_large) {
      verdict.Reason = Said("too large: ", arrival.size, " bytes");
    } else {
      verdict = TakeBoardPacket(toss.hub, toss.config, arrival.bytes, toss.clock);
    }
    NoteVerdict(toss, verdict, Line("packet ", original), Line("bad packet ", original));
    if (verdict.Outcome == ArrivalOutcome::kBad) {
      const int error = PutAside(toss.files, arrival.work_name, verdict.Reason);
      if (error != platform::kDosOk) Log(toss.files, FileFailureText(error));
    } else {
      toss.taken.push_back(arrival.work_name);
    }
  }
  return true;
}

// The next hub sequence, and what the packets did, on the disk before anything of them is
// deleted and before any snapshot of it exists; then the packets taken are deleted.
bool SaveToss(Toss& toss) {
  if (toss.changed) {
    ++toss.hub.HubSequence;
    if (!SaveHub(toss.files, toss.hub, toss.message)) return false;
  }
  for (const std::string& work_name : toss.taken) DeleteClaimed(toss.files, work_name);
  toss.report.HubSequence = toss.hub.HubSequence;
  return true;
}

}  // namespace

bool RunHubToss(const GameFiles& files, const LeagueConfig& config, HubRunReport& report, std::string& message) {
  SharedFilesLock lock(files);
  Toss toss(files, config, report, message);
  if (!OpenHub(toss)) return false;
  BoardState own;
  const bool own_board = !config.Board.empty() && MemberLine(config, config.Address) != nullptr;
  if (own_board && !TakeOwnBoard(toss, own)) return false;
  std::vector<Arrival> arrivals;
  if (!ClaimBoardPackets(toss, arrivals) || !TakeArrivals(toss, arrivals) || !SaveToss(toss)) return false;
  return SendSnapshots(toss, own_board ? &own : nullptr) && message.empty();
}

bool RestartHub(const GameFiles& files, const LeagueConfig& config, std::string& message) {
  SharedFilesLock lock(files);
  HubState hub;
  if (!ReadHubRecords(files, hub, message)) {
    if (message.empty()) Fail(message, kHubStateFile, ": not found: the next toss begins the hub anew");
    return false;
  }
  // A hub.dat of version 1 has its players written to files of their own by the save.
  if (const int folders = MakeHubFolders(files); folders != platform::kDosOk) {
    return Fail(message, FileFailureText(folders));
  }
  AddMembers(hub, config);
  const std::uint64_t was = hub.Incarnation;
  hub.Incarnation = DrawLeagueIncarnation();
  hub.Begun = HubClockNow().now;
  hub.Rebuilt = hub.Begun;
  // A sequence no member has had from it: every member is sent the next snapshot.
  ++hub.HubSequence;
  if (!SaveHub(files, hub, message)) return false;
  Log(files, "the hub begins again: incarnation ", Hex16(hub.Incarnation), " (was ", Hex16(was), "), hub sequence ",
      hub.HubSequence, ", season ", hub.Season);
  return true;
}
