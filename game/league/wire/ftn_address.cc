/*
 * Reads addresses from left to right with small helpers that each take one piece off the front of
 * the text, and writes and compares them. Parsing succeeds only when nothing is left over, and
 * results are built in a local and copied out at the end.
 */
#include "game/league/wire/ftn_address.h"

#include <cstdio>

namespace {

// A decimal number of 1-5 digits at the front of `text`, at most `max`; moves past it.
bool TakeNumber(std::string_view& text, int min, int max, std::uint16_t& number) {
  std::size_t digits = 0;
  int value = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Counting before adding keeps the value below 100000, so it cannot overflow. Leading zeros
    // count as digits: "0021" passes and "000021" does not.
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

}  // namespace

bool ParseFtnAddress(std::string_view text, FtnAddress& address) {
  FtnAddress parsed;
  if (!TakeNumber(text, 1, 32767, parsed.zone) || !TakeChar(text, ':') ||
      !TakeNumber(text, 0, 32767, parsed.net) || !TakeChar(text, '/') ||
      !TakeNumber(text, 0, 32767, parsed.node)) {
    return false;
  }
  // Without a dot the point stays 0; after a dot a number must follow, so "21:1/100." is refused.
  if (TakeChar(text, '.') && !TakeNumber(text, 0, 32767, parsed.point)) return false;
  if (TakeChar(text, '@')) {
    if (!ParseFtnDomain(text, parsed.domain)) return false;
    // ParseFtnDomain judges the whole rest but does not consume it, so it is cleared here for the
    // check below.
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
  // An empty domain matches any other, so sameness does not carry over: "21:1/100" equals both
  // "@fsxnet" and "@fidonet" forms of itself, which differ from each other. Do not use it to sort
  // or group addresses.
  if (a.domain.empty() || b.domain.empty()) return true;
  if (a.domain.size() != b.domain.size()) return false;
  for (std::size_t i = 0; i < a.domain.size(); ++i) {
    if (LowerChar(a.domain[i]) != LowerChar(b.domain[i])) return false;
  }
  return true;
}
