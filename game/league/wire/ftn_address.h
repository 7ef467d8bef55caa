// Mailer addresses (zone:net/node[.point][@domain]) and where a mailer's outbound keeps the
// files for one: the flow file listing what to send, the busy flag that owns it, and the
// folder a hub's filebox keeps for each member.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/league/mailer/host_path.h"
#include "platform/text/fixed_string.h"

struct FtnAddress {
  std::uint16_t zone = 0;   // 1-32767
  std::uint16_t net = 0;    // 0-32767
  std::uint16_t node = 0;   // 0-32767
  std::uint16_t point = 0;  // 0-32767, 0: the node itself
  FixedString<8> domain;    // lower case; empty when not given
};

// The longest address text: "32767:32767/32767.32767@" and eight letters.
using FtnAddressText = FixedString<32>;

// `Z:N/F[.P][@domain]`, nothing else around it (no blanks). Numbers are decimal digits in the
// ranges above, a domain 1-8 letters, digits, '-' or '_' (kept lower case). False, and
// `address` unchanged, for anything else.
bool ParseFtnAddress(std::string_view text, FtnAddress& address);
// A domain alone: 1-8 letters, digits, '-' or '_', kept lower case. False, `domain` unchanged,
// for anything else.
bool ParseFtnDomain(std::string_view text, FixedString<8>& domain);
// The canonical text: "21:1/100", "21:1/100.5@fsxnet" (point 0 and an empty domain left out).
FtnAddressText FormatFtnAddress(const FtnAddress& address);
// Zone, net, node and point equal, and the domains equal but for letter case or either empty.
bool SameFtnAddress(const FtnAddress& a, const FtnAddress& b);

enum class Flavour : std::uint8_t { kCrash, kNormal, kHold, kDirect };
// 'c', 'f', 'h', 'd': the first letter of the flow file's extension.
char FlavourLetter(Flavour flavour);

// The outbound's name of `address` without an extension: "OUT/00010064" for 21:1/100, a
// point under its node's folder, "OUT/00010064.pnt/00000005" (net, node and point as 4 lower
// hex digits). Every file for the address is this and an extension.
HostPath OutboundStem(std::string_view outbound, const FtnAddress& address);
// binkd's folder for `zone` of a domain whose outbound (its `domain` line's folder) is
// `domain_outbound`, the folder of the domain's default zone: that folder itself, or for another
// zone the folder with "." and the zone as three (or four) lower hex digits: "OUT.002" for zone 2.
HostPath ZoneOutbound(std::string_view domain_outbound, std::uint16_t default_zone, std::uint16_t zone);
// "OUT/00010064.clo" (flavour crash) and so on.
HostPath FlowFilePath(std::string_view outbound, const FtnAddress& address, Flavour flavour);
// "OUT/00010064.bsy": held by whoever works on the address's files.
HostPath BusyFlagPath(std::string_view outbound, const FtnAddress& address);
// The folder a point's files live in ("OUT/00010064.pnt"); empty for a node, whose files are in
// the outbound itself.
HostPath PointFolder(std::string_view outbound, const FtnAddress& address);

// A hub's filebox folder for one member, below the hub's filebox base: "Z.N.F" or "Z.N.F.P".
FixedString<24> FileboxFolderName(const FtnAddress& address);
