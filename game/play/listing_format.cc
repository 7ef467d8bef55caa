#include "game/play/listing_format.h"

namespace {

// Decimal text of a 32-bit value, into `digits`; returns its length.
std::size_t DecimalText(std::int32_t value, char (&digits)[12]) {
  std::int64_t v = value;
  bool negative = v < 0;
  if (negative) v = -v;
  char reversed[12];
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  std::size_t length = 0;
  if (negative) digits[length++] = '-';
  while (n > 0) digits[length++] = reversed[--n];
  return length;
}

void AppendTwoDigits(std::uint16_t value, String& out) {
  if (value < 10) out.Append('0');
  AppendDecimal(value, out);
}

void AppendBlanks(std::size_t count, String& out) {
  for (std::size_t i = 0; i < count; ++i) out.Append(' ');
}

constexpr std::int32_t kScoreThresholds[] = {10000000, 1000000, 100000, 10000, 1000, 100, 10};

}  // namespace

void AppendDecimal(std::int32_t value, String& out) {
  char digits[12];
  std::size_t length = DecimalText(value, digits);
  out.Append(std::string_view(digits, length));
}

void AppendPaddedName(const PlayerRecord& player, String& out) {
  out.Append(player.Name.view());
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
  char digits[12];
  std::size_t length = DecimalText(value, digits);
  if (length < width) AppendBlanks(width - length, out);
  out.Append(std::string_view(digits, length));
}
