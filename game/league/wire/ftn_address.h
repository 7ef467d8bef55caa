// Mailer addresses (zone:net/node[.point][@domain]): parsed, compared and written as text.
#pragma once

#include <cstdint>
#include <string_view>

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
