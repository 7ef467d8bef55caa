// Base64 text to bytes, as RFC 4648 spells it: A-Z a-z 0-9 + /, padded with '=' to a multiple
// of 4 characters. Nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// The bytes of `text` into `out`, `size` of them. False when `text` is not such text (a
// character outside the alphabet, a length not a multiple of 4, '=' but at the end) or its bytes
// do not fit `out`; `out` may then hold some of them.
bool DecodeBase64(std::string_view text, std::span<std::uint8_t> out, std::size_t& size);

}  // namespace platform
