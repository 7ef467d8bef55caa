/*
 * Swaps bytes one for one, so columns laid out by length still line up.
 */
#include "game/play/shown_text.h"

#include <cstdint>

namespace {

constexpr std::uint8_t kDelete = 0x7F;
constexpr std::uint8_t kEightBitCsi = 0x9B;

bool Acts(char ch, ShownIn where) {
  // A plain char may be signed: without the cast 0x81 would be negative, so below 0x20, and be
  // replaced.
  const auto byte = static_cast<std::uint8_t>(ch);
  if (byte < 0x20 || byte == kDelete || byte == kEightBitCsi) return true;
  return where == ShownIn::kAtCodes && ch == '@';
}

}  // namespace

void AppendShown(std::string_view text, ShownIn where, String& out) {
  for (char ch : text) out.Append(Acts(ch, where) ? kShownStandIn : ch);
}

String Shown(std::string_view text, ShownIn where) {
  String shown;
  AppendShown(text, where, shown);
  return shown;
}
