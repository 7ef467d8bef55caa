/*
 * Runs one command of the league's command line on a game directory, with results on one stream
 * and failures on the other. RunLeagueTool checks the arguments, then reads league.cfg, whose role
 * picks the hub's or the board's variant of toss and status; check leaves before that read. The
 * status functions turn state files, folder listings and flow files into text through the small
 * helpers above them. The result is the exit code: 2 for wrong usage, 1 for a failure, 0 for
 * success, and for check whatever its report finishes with.
 */
#include "tools/league_tool.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/league/board/board_side.h"
#include "game/league/board/board_state.h"
#include "game/league/board/board_toss.h"
#include "game/league/board/board_totals.h"
#include "game/league/hub/hub_rules.h"
#include "game/league/hub/hub_state.h"
#include "game/league/hub/hub_toss.h"
#include "game/league/league_config.h"
#include "game/league/league_files.h"
#include "game/league/mailer/outbound_paths.h"
#include "game/league/wire/ftn_address.h"
#include "game/shell/directory_check.h"
#include "game/store/game_files.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"
#include "platform/text/upper_case.h"
#include "platform/time/clock.h"

namespace {

int Usage(std::ostream& err) {
  err << "usage: quizlord-league toss [DIR]\n"
         "       quizlord-league status [DIR]\n"
         "       quizlord-league check [DIR]\n"
         "       quizlord-league restart [DIR]   (a hub whose hub.dat was put back from a backup)\n"
         "DIR is the game directory (league.cfg and the league's folder); the current one by default.\n";
  return 2;
}

std::string Text(std::string_view text) { return std::string(text); }

// Unix seconds as "YYYY-MM-DD HH:MM:SS UTC"; "never" for 0.
std::string TimeText(std::int64_t seconds) {
  if (seconds == 0) return "never";
  // Rounded down, not toward zero, so a time before 1970 gets the day it falls in: -1 gives day -1
  // and second 86399 of it, 1969-12-31 23:59:59.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t in_day = seconds - days * 86400;
  // Days to the civil date (proleptic Gregorian), from 1970-01-01.
  days += 719468;
  // The days now count from 0000-03-01 and are cut into eras of 400 years, 146097 days each. Years
  // start in March here, which puts the leap day at a year's end, where it shifts no month. For
  // 86400 seconds, days is 719469, era 4 and day_of_era 135081.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before dividing by 365: (135081 - 92 + 3 - 0) / 365 is year 369 of the
  // era, and day_of_year comes to 307.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March on have 153 days, so no month table is needed: day 307 gives
  // month_index 10 and day 2.
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  // Index 0 is March; 10 and 11 are January and February, which belong to the next calendar year.
  // Index 10 gives month 1, and 369 + 1600 + 1 is 1970: the text reads 1970-01-02 00:00:00 UTC.
  const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld UTC", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(in_day / 3600),
                static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60));
  return text;
}

std::string Hex16(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool EndsWith(std::string_view name, std::string_view end) {
  // The size test comes first because substr would throw on the wrapped-around start of a shorter
  // name. Case is ignored, so "A.QLB" ends in ".qlb"; an empty `end` fits every name.
  return name.size() >= end.size() && platform::SameIgnoringCase(name.substr(name.size() - end.size()), end);
}

// The names in a folder (no dot names) that end in `end`, sorted; empty when it cannot be read.
std::vector<std::string> NamesEndingIn(const std::string& folder, std::string_view end) {
  // The callback is a lambda without captures, so the ending and the list being filled reach it
  // through the context pointer.
  struct Found {
    std::string_view end;
    std::vector<std::string> names;
  } found{end, {}};
  platform::Files().ListDirectory(
      folder.c_str(),
      [](void* context, const char* name) {
        auto& into = *static_cast<Found*>(context);
        const std::string_view entry(name);
        if (!entry.empty() && entry[0] != '.' && EndsWith(entry, into.end)) into.names.emplace_back(entry);
      },
      &found);
  std::sort(found.names.begin(), found.names.end());
  return found.names;
}

// The lines of a flow file that list a file (not those marked sent), -1 when there is none.
int FlowLines(std::string_view path) {
  platform::TextFile file;
  if (file.OpenRead(path) != platform::kDosOk) return -1;
  int lines = 0;
  while (!file.Eof()) {
    String line;
    // A read error ends the count with the lines read so far; -1 stands only for a file that could
    // not be opened.
    if (file.ReadLine(line) != platform::kDosOk) break;
    if (!line.empty() && line[0] != '~') ++lines;
  }
  return lines;
}

std::string List(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

// The outbound's or the filebox's view of what waits for one address.
std::string Waiting(const LeagueConfig& config, const FtnAddress& to, std::string_view extension) {
  // With a filebox set, the files in it are counted: a hub has a folder there for the address, a
  // board uses the filebox itself. Otherwise the address's flow file tells what waits, and
  // `extension` plays no part.
  if (!config.Filebox.empty()) {
    HostPath folder(config.Filebox.view());
    if (config.IsHub()) folder.Join(FileboxFolderName(to));
    const std::vector<std::string> names = NamesEndingIn(Text(folder.view()), extension);
    return "filebox " + Text(folder.view()) + ": " + std::to_string(names.size()) + " waiting" + List(names);
  }
  const HostPath flow = FlowFilePath(OutboundFor(config, to).Folder.view(), to, config.FlowFlavour);
  const int lines = FlowLines(flow.view());
  return "flow file " + Text(flow.view()) + ": " + (lines < 0 ? std::string("none") : std::to_string(lines) + " lines");
}

void PrintCommon(const LeagueConfig& config, std::ostream& out) {
  out << "role: " << (config.IsHub() ? "hub" : "board") << "\n";
  out << "league: " << config.Tag.view() << " (" << config.Name.view() << ")\n";
  out << "address: " << FormatFtnAddress(config.Address).view() << "\n";
  out << "hub: " << FormatFtnAddress(config.Hub).view() << "\n";
}

void PrintSpoolAndBad(const GameFiles& files, const LeagueConfig& config, std::string_view extension,
                      std::ostream& out) {
  // Waiting lists the filebox when there is one, so the spool is shown only without it.
  if (config.Filebox.empty()) {
    const std::vector<std::string> spooled = NamesEndingIn(Text(config.Spool.view()), extension);
    out << "spool " << config.Spool.view() << ": " << spooled.size() << " packets" << List(spooled) << "\n";
  }
  HostPath bad;
  std::vector<std::string> names;
  if (LeagueHostPath(files, kBadFolder, bad)) {
    // The empty ending takes every name; the .why files are then left out, so a folder with a.qlb
    // and a.why counts one bad packet. When LeagueHostPath gives no path, the count stays 0.
    for (const std::string& name : NamesEndingIn(Text(bad.view()), "")) {
      if (!EndsWith(name, ".why")) names.push_back(name);
    }
  }
  out << "bad packets: " << names.size() << List(names) << "\n";
}

int BoardStatus(const GameFiles& files, const LeagueConfig& config, std::ostream& out, std::ostream& err) {
  BoardState state;
  String message;
  const BoardStateStatus status = ReadBoardState(files, state, message);
  // Only these two end the report; a missing state does not. A damaged file is explained in
  // `message`, while a failed read takes its reason from the platform's last file failure, so no
  // other file call should come in between.
  if (status == BoardStateStatus::kDamaged || status == BoardStateStatus::kFailed) {
    err << (status == BoardStateStatus::kDamaged ? Text(message) : Text(FileFailureText(platform::LastFileFailure().error)))
        << "\n";
    return 1;
  }
  PrintCommon(config, out);
  out << "board: " << config.Board.view() << "\n";
  if (status == BoardStateStatus::kMissing) {
    out << "not joined yet: no " << kBoardStateFile << "\n";
  } else {
    out << "incarnation: " << Hex16(state.Incarnation) << ", joined " << TimeText(state.Joined) << "\n";
    out << "sequence: " << state.Sequence << " (" << state.Queued << " reached the mailer)\n";
    if (state.HubIncarnation != 0) {
      out << "hub incarnation: " << Hex16(state.HubIncarnation) << ", begun " << TimeText(state.HubBegun) << "\n";
    }
    if (state.HubRestart != 0) {
      out << "hub restarted: seen " << TimeText(state.HubRestart) << " (it lost its state; this board sent its totals again)\n";
    }
  }
  BoardTotalsReader totals;
  // A board.dat that does not open only leaves its line out; the status goes on and can still
  // return 0.
  if (totals.Open(files) == platform::kDosOk) {
    out << "board.dat: season " << totals.season() << ", " << totals.entry_count() << " players\n";
  }
  totals.Close();
  const auto shown = std::make_unique<AppliedView>();
  shown->Load(files);
  const LeagueView* view = shown->get();
  if (view == nullptr) {
    out << "season: none yet (no snapshot applied)\n";
  } else {
    out << "season: " << view->Season << " (begun " << TimeText(view->SeasonStart) << ")\n";
    // This number comes from the board's own state, while the season, members and standings around
    // it come from the applied snapshot.
    out << "hub sequence: " << state.HubSequence << "\n";
    out << "members: " << view->MemberCount << "\n";
    for (int i = 0; i < view->MemberCount; ++i) {
      const LeagueMember& member = view->Members[i];
      out << "  " << member.Address.view() << " " << member.Board.view() << " " << member.BoardName.view()
          << ": last sequence " << member.LastSequence << ", last arrival " << TimeText(member.LastArrival) << "\n";
    }
    out << "standings: " << view->StandingCount << "\n";
  }
  out << Waiting(config, config.Hub, ".qlb") << "\n";
  PrintSpoolAndBad(files, config, ".qlb", out);
  out << "last arrival: " << TimeText(state.Arrival) << "\n";
  return 0;
}

// The last snapshot that reached the mailer for a member, and when the hub's newer one goes.
std::string SnapshotText(const HubMember& member, const HubState& hub, const LeagueConfig& config) {
  // With 7 as the member's queued sequence and 9 as the hub's, the text is "snapshot 7 reached the
  // mailer" and its time, then "; 9 goes with the next toss", or "; 9 waits for its interval" when
  // SnapshotDue says no. With equal numbers the second part is left out.
  std::string text = member.QueuedAt == 0 ? "snapshot: none reached the mailer yet"
                                          : "snapshot " + std::to_string(member.QueuedHubSequence) + " reached the mailer " +
                                                TimeText(member.QueuedAt);
  if (member.QueuedHubSequence != hub.HubSequence) {
    const bool due = SnapshotDue(member, hub.HubSequence, config.SnapshotMinutes, platform::GetClock().UnixSeconds(), hub.Rebuilt);
    text += "; " + std::to_string(hub.HubSequence) + (due ? " goes with the next toss" : " waits for its interval");
  }
  return text;
}

int HubStatus(const GameFiles& files, const LeagueConfig& config, std::ostream& out, std::ostream& err) {
  HubState hub;
  std::string message;
  const bool found = ReadHubState(files, hub, message);
  // False with an empty message means there is no state file yet, which is normal before the first
  // toss; the configured members are then listed without any state. False with a message is a
  // failure.
  if (!found && !message.empty()) {
    err << message << "\n";
    return 1;
  }
  PrintCommon(config, out);
  if (!found) {
    out << "no " << kHubStateFile << " yet: the first toss begins season 1\n";
  } else {
    out << "incarnation: " << Hex16(hub.Incarnation) << ", begun " << TimeText(hub.Begun) << "\n";
    out << "season: " << hub.Season << " (begun " << TimeText(hub.SeasonStart) << ")";
    if (config.Rule == SeasonRule::kTarget) out << ", target " << config.Target;
    out << "\n";
    if (hub.PreviousSeason != 0) {
      out << "previous season: " << hub.PreviousSeason << " (ended " << TimeText(hub.PreviousEnd) << ")\n";
    }
    out << "hub sequence: " << hub.HubSequence << "\n";
  }
  out << "members: " << config.MemberCount << "\n";
  std::int64_t last_arrival = 0;
  for (int i = 0; i < config.MemberCount; ++i) {
    const LeagueMemberLine& line = config.Members[i];
    // The list follows league.cfg, not hub.dat: a configured member without an entry in the state
    // gives null here and shows as not heard from.
    const HubMember* member = found ? FindMember(hub, FormatFtnAddress(line.Address)) : nullptr;
    out << "  " << FormatFtnAddress(line.Address).view() << " " << line.Board.view() << " " << line.Name.view();
    if (member == nullptr || member->Incarnation == 0) {
      out << ": nothing heard yet\n";
    } else {
      out << ": incarnation " << Hex16(member->Incarnation) << ", last sequence " << member->LastSequence
          << ", last arrival " << TimeText(member->LastArrival) << ", players " << member->Current.size() << "\n";
      last_arrival = std::max(last_arrival, member->LastArrival);
    }
    if (member != nullptr) out << "    " << SnapshotText(*member, hub, config) << "\n";
    // The hub's own address can be among the members, and no mail to itself is looked for.
    if (!SameFtnAddress(line.Address, config.Address)) out << "    " << Waiting(config, line.Address, ".qls") << "\n";
  }
  PrintSpoolAndBad(files, config, ".qls", out);
  out << "last arrival: " << TimeText(last_arrival) << "\n";
  return 0;
}

int Toss(const GameFiles& files, const LeagueConfig& config, std::ostream& out, std::ostream& err) {
  // The game's lock for the whole run; waiting for a door's turn to be saved is fine here.
  {
    // The probe's scope closes before SharedFilesLock is made below, so the run does not meet its
    // own probe there. A result other than kDosOk ends the run before any packet is handled.
    platform::FileLock probe;
    if (probe.TryAcquire(files.Path(kSharedFilesLockName)) != platform::kDosOk) {
      err << files.Path(kSharedFilesLockName).view() << ": cannot be locked\n";
      return 1;
    }
  }
  SharedFilesLock lock(files);
  if (config.IsHub()) {
    HubRunReport report;
    std::string message;
    const bool ok = RunHubToss(files, config, report, message);
    // The counts are printed for a failed run too, ahead of the reason on `err`, since packets may
    // have been applied before the failure.
    out << "hub " << FormatFtnAddress(config.Address).view() << ": " << report.Applied << " packets applied, "
        << report.Dropped << " dropped, " << report.Bad << " bad; hub sequence " << report.HubSequence << "; "
        << report.SnapshotsQueued << " snapshots queued, " << report.SnapshotsWaiting << " waiting, "
        << report.SnapshotsLater << " due later\n";
    if (!ok) err << message << "\n";
    return ok ? 0 : 1;
  }
  BoardRunReport report;
  String text;
  const bool ok = RunBoardToss(files, config, report, text);
  out << "board " << FormatFtnAddress(config.Address).view() << ": sequence " << report.State.Sequence << " ("
      << report.State.Queued << " reached the mailer), hub sequence " << report.State.HubSequence << ", season "
      << report.State.Season << (report.Counted ? "; new turns counted" : "; nothing new to count")
      << (report.PacketSent ? "; packet sent" : "") << "\n";
  if (!ok) err << text.view() << "\n";
  return ok ? 0 : 1;
}

int Restart(const GameFiles& files, const LeagueConfig& config, std::ostream& out, std::ostream& err) {
  if (!config.IsHub()) {
    err << "restart: this is a board's league.cfg; a board joins again when its league folder is removed\n";
    return 1;
  }
  std::string message;
  if (!RestartHub(files, config, message)) {
    err << message << "\n";
    return 1;
  }
  HubState hub;
  // RestartHub hands back only a message, so the new incarnation and sequence are read from the
  // state it left.
  ReadHubState(files, hub, message);
  out << "hub " << FormatFtnAddress(config.Address).view() << ": incarnation " << Hex16(hub.Incarnation)
      << ", hub sequence " << hub.HubSequence << ": the next toss sends every member its snapshot\n";
  return 0;
}

}  // namespace

int RunLeagueTool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  if (argc < 2 || argc > 3) return Usage(err);
  const std::string_view command = argv[1];
  if (command != "toss" && command != "status" && command != "check" && command != "restart") return Usage(err);
  const GameFiles files(argc == 3 ? std::string_view(argv[2]) : std::string_view());
  // Placed before league.cfg is read here, so that a missing or wrong one does not end the run
  // before the checks have reported.
  if (command == "check") {
    CheckReport report(out);
    CheckLeagueSetup(files, report, true);
    CheckSharedFiles(files, report);
    return report.Finish("the league's runs can work here");
  }
  LeagueConfig config;
  String message;
  // Only kOn leaves the switch, so the commands below see `config` only when ReadLeagueConfig
  // accepted it. An absent file counts as a failure here, because toss, status and restart all
  // need a league.
  switch (ReadLeagueConfig(files, config, message)) {
    case LeagueConfigStatus::kAbsent:
      err << files.Path(kLeagueConfigFile).view() << ": not found: no league in this game directory\n";
      return 1;
    case LeagueConfigStatus::kWrong:
      err << message.view() << "\n";
      return 1;
    case LeagueConfigStatus::kOn:
      break;
  }
  if (command == "toss") return Toss(files, config, out, err);
  if (command == "restart") return Restart(files, config, out, err);
  return config.IsHub() ? HubStatus(files, config, out, err) : BoardStatus(files, config, out, err);
}
