/*
 * Builds the outbound's paths and the filebox folder names from an address as plain text, without
 * touching the disk. The flow file and the busy flag both extend OutboundStem, so they always lie
 * side by side, and a point's stem starts from PointFolder.
 */
#include "game/league/mailer/outbound_paths.h"

#include <cstdio>

namespace {

// The mask keeps the value to four digits, which with the closing zero just fill the buffer.
void AppendHex4(HostPath& path, unsigned value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04x", value & 0xFFFFu);
  path.Append(digits);
}

}  // namespace

char FlavourLetter(Flavour flavour) {
  switch (flavour) {
    case Flavour::kCrash:
      return 'c';
    case Flavour::kNormal:
      return 'f';
    case Flavour::kHold:
      return 'h';
    case Flavour::kDirect:
      return 'd';
  }
  return 'f';
}

// Slashes at the end are stripped first, so the zone sticks to the folder's name: "/out/" and zone
// 2 give "/out.002". A lone "/" is kept.
HostPath ZoneOutbound(std::string_view domain_outbound, std::uint16_t default_zone, std::uint16_t zone) {
  while (domain_outbound.size() > 1 && domain_outbound.back() == '/') domain_outbound.remove_suffix(1);
  HostPath folder(domain_outbound);
  if (zone == default_zone) return folder;
  char extension[8];
  // Three digits are a minimum: zone 21 gives ".015", zone 32767 ".7fff".
  std::snprintf(extension, sizeof extension, ".%03x", static_cast<unsigned>(zone));
  return folder.Append(extension);
}

HostPath PointFolder(std::string_view outbound, const FtnAddress& address) {
  HostPath folder;
  if (address.point == 0) return folder;
  // Joining an empty part leaves exactly one slash at the end, whether or not the folder came with
  // one.
  folder.Append(outbound).Join("");
  AppendHex4(folder, address.net);
  AppendHex4(folder, address.node);
  folder.Append(".pnt");
  return folder;
}

HostPath OutboundStem(std::string_view outbound, const FtnAddress& address) {
  HostPath stem;
  if (address.point != 0) {
    stem = PointFolder(outbound, address);
    stem.Join("0000");
    AppendHex4(stem, address.point);
    return stem;
  }
  stem.Append(outbound).Join("");
  AppendHex4(stem, address.net);
  AppendHex4(stem, address.node);
  return stem;
}

HostPath FlowFilePath(std::string_view outbound, const FtnAddress& address, Flavour flavour) {
  HostPath path = OutboundStem(outbound, address);
  const char extension[] = {'.', FlavourLetter(flavour), 'l', 'o', '\0'};
  return path.Append(extension);
}

HostPath BusyFlagPath(std::string_view outbound, const FtnAddress& address) {
  return OutboundStem(outbound, address).Append(".bsy");
}

FixedString<24> FileboxFolderName(const FtnAddress& address) {
  char text[32];
  int length = std::snprintf(text, sizeof text, "%u.%u.%u", address.zone, address.net, address.node);
  if (address.point != 0) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%u", address.point);
  }
  // Four numbers of five digits and three dots make 23 characters, so the longest name fits.
  return FixedString<24>(std::string_view(text, static_cast<std::size_t>(length)));
}
