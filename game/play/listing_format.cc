/*
 * Builds the columns of a player's row by appending to a String the caller supplies, with blanks
 * or zeros keeping the widths even; numbers become digits through DecimalText.
 */
#include "game/play/listing_format.h"

#include "platform/text/decimal_text.h"

namespace {

void AppendTwoDigits(std::uint16_t value, String& out) {
  if (value < 10) out.Append('0');
  AppendDecimal(value, out);
}

void AppendBlanks(std::size_t count, String& out) {
  for (std::size_t i = 0; i < count; ++i) out.Append(' ');
}

// A score of 5420 is below the first four, giving four blanks before its four digits; scores from
// 0 to 99999999 thus fill eight columns.
constexpr std::int32_t kScoreThresholds[] = {10000000, 1000000, 100000, 10000, 1000, 100, 10};

}  // namespace

void AppendDecimal(std::int32_t value, String& out) { out.Append(DecimalText(value).view()); }

void AppendPaddedName(const PlayerRecord& player, ShownIn where, String& out) {
  AppendShown(player.Name.view(), where, out);
  // Padding is counted from the stored name, and the count is unsigned, so the name must not
  // exceed 25 characters.
  AppendBlanks(25 - player.Name.size(), out);
}

void AppendPlayDate(const PlayerRecord& player, String& out) {
  AppendTwoDigits(player.Month, out);
  out.Append('/');
  AppendTwoDigits(player.Day, out);
  out.Append('/');
  AppendDecimal(player.Year, out);
}

void AppendDaysPlayed(std::int16_t days, String& out) {
  if (days < 10) out.Append(' ');
  AppendDecimal(days, out);
}

void AppendScoreboardScoreBlanks(std::int32_t score, String& out) {
  for (std::int32_t threshold : kScoreThresholds) {
    if (score < threshold) out.Append(' ');
  }
}

void AppendRightAligned(std::int32_t value, std::size_t width, String& out) {
  const DecimalText digits(value);
  if (digits.view().size() < width) AppendBlanks(width - digits.view().size(), out);
  out.Append(digits.view());
}
