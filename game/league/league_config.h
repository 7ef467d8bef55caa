// league.cfg, the sysop's settings of a league in the game directory: `key value` lines (keys in
// any letter case, values trimmed, ';' starts a comment to the end of the line, blank lines
// ignored). Without the file there is no league.
//
//   league TAG            1-8 ASCII letters or digits (kept upper case)
//   name TEXT             1-40 printable characters: the league's name (a hub) or the board's
//   board ID              1-8 letters or digits (upper case): the board's id, as in the hub's
//                         member line; required on a board; on a hub it must be its own member's
//   address Z:N/F[.P][@domain]   this system's address
//   hub Z:N/F[@domain]    the hub's address; a config whose address is the hub's is the hub's
//   outbound DIR          the mailer's outbound for the hub's zone (OutboundFor: other zones), or
//   filebox DIR           a board: the folder of its link to the hub; the hub: the base folder
//                         of one folder per member (FileboxFolderName): exactly one of the two
//   spool DIR             where packets wait for the mailer (with outbound only, required there)
//   inbound DIR           the mailer's secure inbound
//   flavour crash|normal|hold|direct   of the flow files (default crash; with outbound only)
//   domain NAME DIR ZONE  a hub with outbound only, up to kMaxLeagueDomains, as binkd's line:
//                         the outbound of a domain's default zone ZONE (others in DIR.zzz)
//   member ADDRESS BOARD NAME          a hub only, one a member (up to kMaxLeagueMembers):
//                         addresses and board ids unique, NAME 1-40 printable characters
//   season monthly | season target N   a hub only (N 1-2147483647; default monthly)
//   grace HOURS           a hub only, 0-8760 (default 72)
//   interval MINUTES      a hub only, 0-10080 (default 0: at every toss with news): a member is
//                         sent a snapshot at most once in each such period of its own
//   bulletin FILE         up to kMaxLeagueBulletins; by its name's end: .ans ANSI, .asc plain,
//                         .bbs with "@" codes
//   secret SECRET         a board: the secret its packets are sealed with and its snapshots
//                         proved by (kMinMacKeyBytes-kMaxMacKeyBytes bytes in base64); required
//   secret BOARD SECRET   the hub: one for each member line (its own too), each its own
//
// The file holds secrets: it is refused when others than its owner and group may read or write
// it. No message quotes a secret line's words back (but a board id that names no member).
//
// Every DIR is an absolute Linux path (the mailer runs elsewhere, and a flow file names its
// files by full path), at most kMaxLeagueDirectory characters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/league/mailer/outbound_paths.h"
#include "game/league/wire/ftn_address.h"
#include "game/league/wire/league_view.h"
#include "game/store/game_files.h"
#include "platform/crypto/mac.h"
#include "platform/text/fixed_string.h"

constexpr const char* kLeagueConfigFile = "league.cfg";
inline constexpr int kMaxLeagueBulletins = 8;
inline constexpr int kMaxLeagueDomains = 16;
// Leaves room in a host path for a flow file's, a member folder's or a packet's name below it.
inline constexpr std::size_t kMaxLeagueDirectory = 200;

enum class BulletinFormat : std::uint8_t { kAnsi, kPlain, kAtCodes };

struct LeagueBulletin {
  String File;  // as written in league.cfg
  BulletinFormat Format = BulletinFormat::kPlain;
};

struct LeagueMemberLine {
  FtnAddress Address;
  FixedString<8> Board;  // upper case
  FixedString<40> Name;
  platform::MacKey Secret;
};

// A `domain` line: where the mailer keeps the outbound of a domain's default zone.
struct LeagueDomain {
  FixedString<8> Name;  // lower case
  String Outbound;
  std::uint16_t Zone = 0;
};

struct LeagueConfig {
  FixedString<8> Tag;  // upper case
  FixedString<40> Name;
  FixedString<8> Board;  // empty on a hub without its own member line
  FtnAddress Address;
  FtnAddress Hub;
  String Outbound;  // exactly one of Outbound and Filebox is set
  String Filebox;
  String Spool;     // set with Outbound
  String Inbound;
  // A board's own secret; on the hub its own member line's (none when it has no such line).
  platform::MacKey Secret;
  Flavour FlowFlavour = Flavour::kCrash;
  int DomainCount = 0;
  LeagueDomain Domains[kMaxLeagueDomains];
  int MemberCount = 0;
  LeagueMemberLine Members[kMaxLeagueMembers];
  SeasonRule Rule = SeasonRule::kMonthly;
  std::int32_t Target = 0;  // with kTarget
  std::int32_t GraceHours = 72;
  std::int32_t SnapshotMinutes = 0;
  int BulletinCount = 0;
  LeagueBulletin Bulletins[kMaxLeagueBulletins];

  bool IsHub() const { return SameFtnAddress(Address, Hub); }
};

// The outbound folder of the files for `address`, as binkd reads its domain lines. An address of
// the hub's domain (or without one) in the hub's zone: `outbound`; one of a domain that a
// `domain` line names: that line's folder for its zone, or the folder and ".zzz" for another
// zone; another zone of the hub's domain without such a line: `outbound` and ".zzz" (the hub's
// zone taken for its domain's default). Empty when league.cfg tells none (another domain without
// its line, or the hub's own zone kept in a ".zzz" folder already).
struct AddressOutbound {
  HostPath Folder;
  bool ZoneFolder = false;  // a ".zzz" folder, which no mailer makes before it has mail there
};
AddressOutbound OutboundFor(const LeagueConfig& config, const FtnAddress& address);

enum class LeagueConfigStatus { kAbsent, kOn, kWrong };

// Reads the directory's league.cfg into `config` (left as read so far when wrong).
// kAbsent: there is no such file. kWrong: `message` says why, naming the line where there is
// one: "league.cfg line 4: address: expected Z:N/F[.P][@domain], got '21:1/x'", or
// "league.cfg: no 'hub' line" for a key that is missing; a file that cannot be read is wrong
// too ("league.cfg: reading failed (error 5)"), and so is one that others may read. kOn: every required key is there and valid.
LeagueConfigStatus ReadLeagueConfig(const GameFiles& files, LeagueConfig& config, String& message);
