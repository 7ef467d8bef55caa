#include "game/league/wire/ftn_address.h"

#include <cstdio>

namespace {

// A decimal number of 1-5 digits at the front of `text`, at most `max`; moves past it.
bool TakeNumber(std::string_view& text, int min, int max, std::uint16_t& number) {
  std::size_t digits = 0;
  int value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (++digits > 5) return false;
    value = value * 10 + (text[digits - 1] - '0');
  }
  if (digits == 0 || value < min || value > max) return false;
  number = static_cast<std::uint16_t>(value);
  text.remove_prefix(digits);
  return true;
}

bool TakeChar(std::string_view& text, char ch) {
  if (text.empty() || text[0] != ch) return false;
  text.remove_prefix(1);
  return true;
}

bool DomainChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
         ch == '_';
}

char LowerChar(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

void AppendHex4(HostPath& path, unsigned value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04x", value & 0xFFFFu);
  path.Append(digits);
}

}  // namespace

bool ParseFtnAddress(std::string_view text, FtnAddress& address) {
  FtnAddress parsed;
  if (!TakeNumber(text, 1, 32767, parsed.zone) || !TakeChar(text, ':') ||
      !TakeNumber(text, 0, 32767, parsed.net) || !TakeChar(text, '/') ||
      !TakeNumber(text, 0, 32767, parsed.node)) {
    return false;
  }
  if (TakeChar(text, '.') && !TakeNumber(text, 0, 32767, parsed.point)) return false;
  if (TakeChar(text, '@')) {
    if (!ParseFtnDomain(text, parsed.domain)) return false;
    text = {};
  }
  if (!text.empty()) return false;
  address = parsed;
  return true;
}

bool ParseFtnDomain(std::string_view text, FixedString<8>& domain) {
  if (text.empty() || text.size() > FixedString<8>::kCapacity) return false;
  FixedString<8> parsed;
  for (char ch : text) {
    if (!DomainChar(ch)) return false;
    parsed.Append(LowerChar(ch));
  }
  domain = parsed;
  return true;
}

FtnAddressText FormatFtnAddress(const FtnAddress& address) {
  char text[FtnAddressText::kCapacity + 1];
  int length = std::snprintf(text, sizeof text, "%u:%u/%u", address.zone, address.net, address.node);
  if (address.point != 0) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%u", address.point);
  }
  FtnAddressText formatted(std::string_view(text, static_cast<std::size_t>(length)));
  if (!address.domain.empty()) {
    formatted.Append('@');
    formatted.Append(address.domain.view());
  }
  return formatted;
}

bool SameFtnAddress(const FtnAddress& a, const FtnAddress& b) {
  if (a.zone != b.zone || a.net != b.net || a.node != b.node || a.point != b.point) return false;
  if (a.domain.empty() || b.domain.empty()) return true;
  if (a.domain.size() != b.domain.size()) return false;
  for (std::size_t i = 0; i < a.domain.size(); ++i) {
    if (LowerChar(a.domain[i]) != LowerChar(b.domain[i])) return false;
  }
  return true;
}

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

HostPath ZoneOutbound(std::string_view domain_outbound, std::uint16_t default_zone, std::uint16_t zone) {
  while (domain_outbound.size() > 1 && domain_outbound.back() == '/') domain_outbound.remove_suffix(1);
  HostPath folder(domain_outbound);
  if (zone == default_zone) return folder;
  char extension[8];
  std::snprintf(extension, sizeof extension, ".%03x", static_cast<unsigned>(zone));
  return folder.Append(extension);
}

HostPath PointFolder(std::string_view outbound, const FtnAddress& address) {
  HostPath folder;
  if (address.point == 0) return folder;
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
  return FixedString<24>(std::string_view(text, static_cast<std::size_t>(length)));
}
