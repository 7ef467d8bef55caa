// Text of the sysop's tool: UTF-8, as a Linux editor writes it, to and from the code page 437
// bytes that question records hold. One stored character is one byte of code page 437.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Why a text could not be stored.
struct TextFault {
  enum class Kind { kNone, kNotUtf8, kNotInCp437, kControl };
  Kind kind = Kind::kNone;
  char32_t code_point = 0;  // the character refused (kNotInCp437, kControl)
  std::size_t column = 0;   // its place in the text, counted in characters from 1
};

// Converts a UTF-8 text (one line: no line ends) to code page 437 in `cp437`. False, with
// `fault` set and `cp437` holding what came before it, when a byte sequence is not UTF-8, a
// character has no byte in code page 437, or it is a control character (bytes 00h-1Fh and 7Fh
// are control codes on the caller's line, whatever the local screen draws for them).
bool Utf8ToCp437(std::string_view utf8, std::string& cp437, TextFault& fault);

// The code page 437 bytes as UTF-8, each byte as the glyph the PC shows for it.
std::string Cp437ToUtf8Text(std::string_view cp437);

// A line for the sysop: `"€" (U+20AC) is not in code page 437`, and the like.
std::string DescribeTextFault(const TextFault& fault);
