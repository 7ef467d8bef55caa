// Where a mailer's outbound keeps the files for an address: the flow file listing what to send,
// the busy flag that owns it, and the folder a hub's filebox keeps for each member.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/league/mailer/host_path.h"
#include "game/league/wire/ftn_address.h"
#include "platform/text/fixed_string.h"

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
