/*
 * Converts text between UTF-8 and code page 437 and puts the reason for a refusal into words.
 * Utf8ToCp437 takes one character at a time from the front: DecodeOne gives the code point, the
 * platform lookup gives the byte, and IsControl turns away control bytes. The first failure stops
 * the loop, with its kind and column left in a TextFault. DescribeTextFault works from that record
 * alone, so it can be called long after the text is gone.
 */
#include "tools/cp437_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/cp437.h"

namespace {

// Decodes one UTF-8 character from the front of `text`; false for a malformed, overlong or
// surrogate sequence. `size` is the number of bytes taken.
bool DecodeOne(std::string_view text, char32_t& code_point, std::size_t& size) {
  // Needs at least one byte; Utf8ToCp437 calls this only while its text is not empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) {
    code_point = lead;
    size = 1;
    return true;
  }
  // The lead byte gives the length, the smallest code point that needs it, and the first bits.
  struct Form {
    unsigned char mask, value;
    std::size_t length;
    char32_t smallest;
  };
  // C3h A9h matches the first form: C3h & E0h is C0h, which leaves 03h as the first bits, and the
  // loop below makes (3 << 6) | 29h = E9h.
  constexpr Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
  std::size_t length = 0;
  char32_t smallest = 0;
  for (const Form& form : kForms) {
    if ((lead & form.mask) == form.value) {
      length = form.length;
      smallest = form.smallest;
      code_point = lead & static_cast<unsigned char>(~form.mask);
    }
  }
  // A continuation byte (80h-BFh) or a lead of F8h and up matches no form.
  if (length == 0) return false;
  if (text.size() < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return false;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  // C0h A9h decodes to 29h, which is below the 80h a two-byte form must reach, so it is refused as
  // overlong.
  if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return false;
  }
  size = length;
  return true;
}

bool IsControl(std::uint8_t ch) { return ch < 0x20 || ch == 0x7F; }

}  // namespace

bool Utf8ToCp437(std::string_view utf8, std::string& cp437, TextFault& fault) {
  cp437.clear();
  fault = TextFault{};
  std::size_t column = 0;
  while (!utf8.empty()) {
    ++column;
    char32_t code_point = 0;
    std::size_t size = 0;
    if (!DecodeOne(utf8, code_point, size)) {
      fault = {TextFault::Kind::kNotUtf8, 0, column};
      return false;
    }
    std::uint8_t ch = 0;
    if (!platform::UnicodeToCp437(code_point, ch)) {
      fault = {TextFault::Kind::kNotInCp437, code_point, column};
      return false;
    }
    // The test is on the converted byte, since a printable character can map to a control code:
    // U+263A becomes 01h.
    if (IsControl(ch)) {
      fault = {TextFault::Kind::kControl, code_point, column};
      return false;
    }
    cp437.push_back(static_cast<char>(ch));
    utf8.remove_prefix(size);
  }
  return true;
}

std::string Cp437ToUtf8Text(std::string_view cp437) {
  std::string utf8;
  char bytes[4];
  for (char ch : cp437) {
    utf8.append(bytes, static_cast<std::size_t>(platform::Cp437ToUtf8(static_cast<std::uint8_t>(ch), bytes)));
  }
  return utf8;
}

std::string DescribeTextFault(const TextFault& fault) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04lX", static_cast<unsigned long>(fault.code_point));
  char glyph[4];
  // EncodeUtf8 runs as an argument, so glyph is filled before the string copies from it.
  const std::string shown =
      "\"" + std::string(glyph, static_cast<std::size_t>(platform::EncodeUtf8(fault.code_point, glyph))) + "\" (" +
      number + ")";
  switch (fault.kind) {
    case TextFault::Kind::kNone:
      return "no fault";
    case TextFault::Kind::kNotUtf8:
      return "the bytes of character " + std::to_string(fault.column) + " are not UTF-8";
    case TextFault::Kind::kNotInCp437:
      return shown + " is not in code page 437";
    case TextFault::Kind::kControl:
      // A control code itself is not printed: it would act on the sysop's terminal.
      if (fault.code_point < 0x20 || fault.code_point == 0x7F) {
        return std::string("the control character ") + number + " cannot be stored";
      }
      return shown + " is a control code on the caller's line and cannot be stored";
  }
  return "no fault";
}
