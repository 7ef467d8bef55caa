#include "game/league/board/board_side.h"

#include <algorithm>
#include <cstring>

#include "game/league/board/board_totals.h"
#include "game/league/wire/crc32.h"
#include "game/league/wire/ftn_address.h"
#include "game/league/league_files.h"
#include "game/league/wire/league_packet.h"
#include "game/league/league_text.h"
#include "game/league/mailer/mailer_inbound.h"
#include "game/league/mailer/mailer_outbound.h"
#include "platform/files/dos_file.h"
#include "platform/text/byte_codec.h"
#include "platform/text/upper_case.h"
#include "platform/time/clock.h"

namespace {

// One packet at a time: an arrival read, or the board's packet built.
std::uint8_t packet_buffer[kMaxLeaguePacketBytes];
// Room to decode an arrival before it is known to be newer.
LeagueView arrival_view;
LeagueBulletinWriter bulletin_writer = nullptr;

String WorkName(std::string_view work_name) {
  String name = kWorkFolder;
  name.Append('/');
  name.Append(work_name);
  return name;
}

bool Failed(String& message, const String& text) {
  message = text;
  return false;
}

// What is wrong with a snapshot that decoded, for this board: empty when nothing.
DecodeReason SnapshotMismatch(const LeagueConfig& config, const LeagueView& view) {
  DecodeReason reason;
  FtnAddress hub;
  if (!platform::SameIgnoringCase(view.Tag, config.Tag)) {
    reason = Said("league '", view.Tag, "' is not this league").view();
  } else if (!ParseFtnAddress(view.HubAddress, hub) || !SameFtnAddress(hub, config.Hub)) {
    reason = Said("not from the hub: ", view.HubAddress).view();
  }
  return reason;
}

// Where a snapshot stands among the hub's: by hub sequence within one incarnation of the hub, and
// every snapshot of a hub that began later after those of the earlier one.
struct SnapshotOrder {
  std::uint64_t incarnation = 0;
  std::int64_t begun = 0;
  std::uint32_t sequence = 0;
};

SnapshotOrder OrderOf(const LeagueView& view) { return {view.HubIncarnation, view.HubBegun, view.HubSequence}; }
SnapshotOrder OrderOf(const BoardState& state) { return {state.HubIncarnation, state.HubBegun, state.HubSequence}; }

// Two incarnations begun in the same second (only a test does that) take the other one as newer.
bool Later(const SnapshotOrder& a, const SnapshotOrder& b) {
  if (a.incarnation != b.incarnation) return a.begun >= b.begun;
  return a.sequence > b.sequence;
}

// Why `older` is dropped for `newer`.
String OvertakenText(const SnapshotOrder& older, const SnapshotOrder& newer) {
  if (older.incarnation != newer.incarnation) return "of an earlier incarnation of the hub";
  return Said("hub sequence ", older.sequence, ", ", newer.sequence, " is newer");
}

// The snapshots of one run of claims: the newest kept, every other one dropped or put aside.
struct Claims {
  const GameFiles* files;
  const LeagueConfig* config;
  const BoardState* state;
  FixedString<kMaxArrivalName + 24> best;  // its work name; empty while none
  SnapshotOrder best_order;
  int error = platform::kDosOk;  // the first failure
};

// The hub seals each member's snapshot under that member's secret: only the hub and this board
// hold it, so another member cannot pass a snapshot of its own making for the hub's.
DecodeReason CheckArrivedSnapshot(const LeagueConfig& config, std::span<const std::uint8_t> bytes, LeagueView& view) {
  DecodeReason reason;
  if (!DecodeLeagueSnapshot(bytes, view, reason)) return reason;
  if (!LeaguePacketSealedBy(bytes, config.Secret)) return DecodeReason("MAC does not match this board's secret");
  return SnapshotMismatch(config, view);
}

void Drop(Claims& claims, std::string_view work_name, const String& why) {
  LeagueLog(*claims.files, Said("snapshot ", OriginalArrivalName(work_name), " dropped: ", why));
  const int error = DeleteClaimed(*claims.files, work_name);
  if (claims.error == platform::kDosOk) claims.error = error;
}

void PutSnapshotAside(Claims& claims, std::string_view work_name, std::string_view reason) {
  LeagueLog(*claims.files, Said("bad snapshot ", OriginalArrivalName(work_name), ": ", reason));
  const int error = PutAside(*claims.files, work_name, reason);
  if (claims.error == platform::kDosOk) claims.error = error;
}

void VisitSnapshot(void* context, std::string_view work_name) {
  Claims& claims = *static_cast<Claims*>(context);
  if (const std::string_view reason = NotAFileReason(*claims.files, work_name); !reason.empty()) {
    return PutSnapshotAside(claims, work_name, reason);
  }
  std::size_t size = 0;
  bool too_large = false;
  const int error = ReadWholeFile(claims.files->Path(WorkName(work_name)), packet_buffer, size, too_large);
  if (error != platform::kDosOk) {
    // It stays in league/work for the next run.
    if (claims.error == platform::kDosOk) claims.error = error;
    return;
  }
  if (too_large) return PutSnapshotAside(claims, work_name, Said("too large: ", size, " bytes"));
  const DecodeReason reason = CheckArrivedSnapshot(*claims.config, {packet_buffer, size}, arrival_view);
  if (!reason.empty()) return PutSnapshotAside(claims, work_name, reason);
  const SnapshotOrder order = OrderOf(arrival_view);
  const SnapshotOrder applied = OrderOf(*claims.state);
  if (!Later(order, applied)) return Drop(claims, work_name, OvertakenText(order, applied));
  if (!claims.best.empty()) {
    if (!Later(order, claims.best_order)) return Drop(claims, work_name, OvertakenText(order, claims.best_order));
    // A newer one is in hand: the older is dropped now, before the newer is applied; a run cut
    // off in between still finds the newer one in league/work.
    const FixedString<kMaxArrivalName + 24> older = claims.best;
    Drop(claims, older, OvertakenText(claims.best_order, order));
  }
  claims.best = work_name;
  claims.best_order = order;
}

// Records `sequence` as the last sequence number in state.dat, on the disk.
bool RecordSequence(const GameFiles& files, BoardState& state, std::uint32_t sequence, String& message) {
  BoardState next = state;
  next.Sequence = sequence;
  const int error = WriteBoardState(files, next);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  state = next;
  return true;
}

}  // namespace

void SetLeagueBulletinWriter(LeagueBulletinWriter writer) { bulletin_writer = writer; }

String FileFailureText(int error) {
  const platform::FileFailure& failure = platform::LastFileFailure();
  String text;
  if (failure.error == error && failure.text[0] != '\0') {
    text = std::string_view(failure.text);
    text.Append(' ');
  }
  return Said(text, "(error ", error, ")");
}

bool PrepareBoard(const GameFiles& files, BoardState& state, String& message) {
  int error = MakeLeagueFolders(files);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  switch (ReadBoardState(files, state, message)) {
    case BoardStateStatus::kRead:
      break;
    case BoardStateStatus::kDamaged:
      return false;
    case BoardStateStatus::kFailed:
      return Failed(message, FileFailureText(platform::LastFileFailure().error));
    case BoardStateStatus::kMissing: {
      // The board joins. board.dat first: a join cut off before state.dat is in place is made
      // again whole at the next run.
      error = CreateBoardTotals(files);
      if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
      state = BoardState{};
      state.Incarnation = DrawLeagueIncarnation();
      state.Joined = platform::GetClock().UnixSeconds();
      error = WriteBoardState(files, state);
      if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
      String incarnation;
      AppendHex(incarnation, state.Incarnation, 16);
      LeagueLog(files, Said("the board joins the league: incarnation ", incarnation));
      return true;
    }
  }
  if (!platform::DosFileExists(files.Path(kBoardTotalsFile))) {
    error = CreateBoardTotals(files);
    if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
    LeagueLog(files, "board.dat was missing: made again from user.dat, nothing counted");
  }
  return true;
}

void AppliedView::Load(const GameFiles& files) {
  known_ = false;
  std::size_t size = 0;
  bool too_large = false;
  const int error = ReadWholeFile(files.Path(kViewFile), packet_buffer, size, too_large);
  if (error == platform::kDosFileNotFound) return;
  DecodeReason reason;
  if (error != platform::kDosOk) {
    reason = FileFailureText(error).view();
  } else if (too_large) {
    reason = "too large";
  } else if (DecodeLeagueSnapshot({packet_buffer, size}, view_, reason)) {
    known_ = true;
    return;
  }
  LeagueLog(files, Said(kViewFile, " not read: ", reason));
}

bool ApplySnapshot(const GameFiles& files, const LeagueConfig& config, BoardState& state,
                   std::span<const std::uint8_t> bytes, const LeagueView& view, String& message) {
  if (!Later(OrderOf(view), OrderOf(state))) return true;
  int error = WriteLeagueFile(files, kNewViewFile, kViewFile, bytes);
  if (error == platform::kDosOk) error = StartBoardSeason(files, view.Season);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  const std::int64_t now = platform::GetClock().UnixSeconds();
  const bool hub_restarted = state.HubIncarnation != 0 && view.HubIncarnation != state.HubIncarnation;
  BoardState applied = state;
  applied.HubIncarnation = view.HubIncarnation;
  applied.HubBegun = view.HubBegun;
  applied.HubSequence = view.HubSequence;
  // A hub that began again from nothing counts season 1 until a board tells it the league's:
  // board.dat's season never goes back, and neither does this one.
  if (view.Season >= state.Season) {
    applied.Season = view.Season;
    applied.SeasonStart = view.SeasonStart;
  }
  applied.Arrival = now;
  if (hub_restarted) {
    // The hub knows nothing of this board any more: its totals are sent again (SendBoardPacket).
    applied.HubRestart = now;
    applied.Queued = 0;
    applied.QueuedContent = 0;
    error = ForgetQueuedPacket(files);
    if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  }
  error = WriteBoardState(files, applied);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  state = applied;
  if (hub_restarted) {
    String incarnation;
    AppendHex(incarnation, view.HubIncarnation, 16);
    LeagueLog(files, Said("the hub began again: incarnation ", incarnation, "; the board's totals go to it again"));
  }
  LeagueLog(files, Said("snapshot ", view.HubSequence, " applied: season ", view.Season, ", ", view.MemberCount,
                        " members, ", view.StandingCount, " standings"));
  if (bulletin_writer != nullptr) bulletin_writer(files, config, view);
  return true;
}

bool ApplyArrivedSnapshots(const GameFiles& files, const LeagueConfig& config, BoardState& state, AppliedView* shown,
                           String& message) {
  HostPath work;
  if (!LeagueHostPath(files, kWorkFolder, work)) return Failed(message, FileFailureText(platform::kDosPathNotFound));
  Claims claims{&files, &config, &state, {}, 0, platform::kDosOk};
  const MailResult claimed = ClaimArrivals(config.Inbound, work.view(), ArrivalKind::kSnapshot, VisitSnapshot, &claims);
  bool ok = true;
  if (!claimed.ok()) {
    LeagueLog(files, claimed.message);
    message = claimed.message;
    ok = false;
  }
  if (claims.error != platform::kDosOk) {
    message = FileFailureText(claims.error);
    LeagueLog(files, message);
    ok = false;
  }
  if (claims.best.empty()) return ok;

  // The newest is read and checked once more: the buffer and the decoding room served the others
  // since.
  std::size_t size = 0;
  bool too_large = false;
  int error = ReadWholeFile(files.Path(WorkName(claims.best)), packet_buffer, size, too_large);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  if (too_large || !CheckArrivedSnapshot(config, {packet_buffer, size}, arrival_view).empty()) {
    return Failed(message, Said("snapshot ", claims.best, " changed while it was applied"));
  }
  if (!ApplySnapshot(files, config, state, {packet_buffer, size}, arrival_view, message)) return false;
  if (shown != nullptr) shown->Take(arrival_view);
  error = DeleteClaimed(files, claims.best);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  return ok;
}

bool ComposeBoardPacket(const GameFiles& files, const LeagueConfig& config, const BoardState& state,
                        std::uint32_t sequence, BuiltPacket& packet, String& message) {
  BoardTotalsReader reader;
  int error = reader.Open(files);
  if (error == platform::kDosFileNotFound) {
    error = CreateBoardTotals(files);
    if (error == platform::kDosOk) error = reader.Open(files);
  }
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  BoardPacketHeader header;
  header.Tag = config.Tag;
  header.Sender = FormatFtnAddress(config.Address).view();
  header.Board = config.Board;
  header.Incarnation = state.Incarnation;
  header.Joined = state.Joined;
  header.Sequence = sequence;
  header.Season = reader.season();
  header.Created = platform::GetClock().UnixSeconds();
  // What this board knows of the league's season, for a hub that began again from nothing.
  header.SeasonStart = header.Season == state.Season ? state.SeasonStart : 0;
  BoardPacketWriter writer(packet_buffer, header, config.Secret);
  std::uint8_t season[4];
  PutU32(season, header.Season);
  std::uint32_t content = Crc32(season);
  while (const std::uint8_t* bytes = reader.NextBytes(error)) {
    const BoardEntry entry = DecodeBoardEntry(bytes);
    // Only who played this season; a name the hub would refuse (a byte no caller's name holds)
    // stays out rather than costing the board its whole packet.
    if ((entry.Points == 0 && entry.Turns == 0) || !LeagueNamePrintable(entry.Name)) continue;
    if (!writer.Add({entry.Name, entry.Points, entry.Turns})) break;
    content = Crc32Update(content, {bytes, kBoardEntryTotalsSize});
  }
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  packet.Bytes = writer.Finish();
  packet.Season = header.Season;
  packet.Count = writer.count();
  if (packet.Bytes.empty()) return Failed(message, "the board's packet does not fit its buffer");
  packet.Content = content;
  return true;
}

bool BuildBoardPacket(const GameFiles& files, const LeagueConfig& config, BoardState& state, BuiltPacket& packet,
                      String& message) {
  return ComposeBoardPacket(files, config, state, state.Sequence + 1, packet, message) &&
         RecordSequence(files, state, state.Sequence + 1, message);
}

bool SendBoardPacket(const GameFiles& files, const LeagueConfig& config, BoardState& state, bool& sent,
                     String& message, std::uint32_t taken) {
  sent = false;
  // The sequence is on the disk before any packet of it exists, so that no two packets of this
  // incarnation ever share one: taken in board.dat with the totals, or else recorded in state.dat
  // now. One taken in board.dat and never recorded in state.dat (its packet waited, or the door
  // was killed) counts as used.
  const std::uint32_t sequence = taken != 0 ? taken : std::max(state.Sequence, TakenBoardSequence(files)) + 1;
  BuiltPacket packet;
  if (!ComposeBoardPacket(files, config, state, sequence, packet, message)) return false;
  if (state.Queued == state.Sequence && packet.Content == state.QueuedContent) return true;
  if (taken == 0 && !RecordSequence(files, state, sequence, message)) return false;
  sent = true;
  const FtnAddressText sender = FormatFtnAddress(config.Address);
  const WireName name = BoardPacketName(config.Tag, sender, state.Incarnation, sequence);
  const Superseded older = SupersededByExtension(".qlb");
  MailResult result;
  if (!config.Filebox.empty()) {
    result = PlaceInFilebox(config.Filebox, name, packet.Bytes, older);
  } else {
    result = WriteFileSafely(config.Spool, name, packet.Bytes);
    if (result.ok()) result = QueueInFlowFile({config.Outbound, config.Hub, config.FlowFlavour}, config.Spool, name, older);
    // Packets an earlier queueing left waiting in the spool, unlisted, are superseded by this one.
    if (result.ok()) RemoveSuperseded(config.Spool, name, older);
  }
  if (result.status == MailStatus::kBusy) {
    LeagueLog(files, Said("packet ", sequence, " waits in the spool: ", result.message));
    return state.Sequence == sequence || RecordSequence(files, state, sequence, message);
  }
  if (!result.ok()) {
    LeagueLog(files, result.message);
    return Failed(message, result.message);
  }
  // queued.dat records the packet's place with the mailer, in one write without a sync. A power
  // loss that takes it away leaves the record before: the sequence stays on the disk (board.dat
  // took it, or state.dat recorded it before the packet), and the packet is only sent again.
  BoardState queued = state;
  queued.Sequence = sequence;
  queued.Queued = sequence;
  queued.QueuedContent = packet.Content;
  const int error = WriteQueuedPacket(files, queued);
  if (error != platform::kDosOk) return Failed(message, FileFailureText(error));
  state = queued;
  LeagueLog(files, Said("packet ", state.Sequence, " ", name, " for ", FormatFtnAddress(config.Hub), ": season ",
                        packet.Season, ", ", packet.Count, " players"));
  return true;
}
