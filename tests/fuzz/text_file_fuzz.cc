// The text-line and number reader over any file: lines hold no line end or Ctrl-Z and at most
// 255 characters, numbers are read or refused with 106, and every read moves on until the end.
// The first byte of the input picks, bit by bit, a line read (0) or a number read (1).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/dos_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::FreshProgram();
  fuzz_support::InputParts input(data, size);
  const std::uint8_t pattern = input.TakeByte();
  fuzz_support::WriteFile("text.txt", input.rest());

  platform::TextFile file;
  fuzz_support::Check(file.OpenRead("TEXT.TXT") == platform::kDosOk, "the file opens");
  // Each read takes at least one byte (a line end, or a number's run) unless at the end.
  const std::size_t most_reads = input.rest().size() + 1;
  std::size_t reads = 0;
  for (; !file.Eof(); ++reads) {
    fuzz_support::Check(reads < most_reads, "every read moves on");
    if ((pattern >> (reads % 8)) & 1) {
      std::int32_t number = -1;
      int error = file.ReadNumber(number);
      fuzz_support::Check(error == platform::kDosOk || error == platform::kDosInvalidNumber, "a number or 106");
      fuzz_support::Check(error == platform::kDosOk || number == 0, "a refused number is 0");
    } else {
      String line;
      fuzz_support::Check(file.ReadLine(line) == platform::kDosOk, "a line reads");
      fuzz_support::Check(line.view().find_first_of("\r\n\x1a") == std::string_view::npos,
                          "no line end or Ctrl-Z inside a line");
    }
  }
  // At the end: empty lines and number 0, without error.
  String line = "x";
  std::int32_t number = -1;
  fuzz_support::Check(file.ReadLine(line) == platform::kDosOk && line.empty(), "an empty line at the end");
  fuzz_support::Check(file.ReadNumber(number) == platform::kDosOk && number == 0, "number 0 at the end");
  file.Close();

  // A number the text conversion accepts is given back by its own decimal spelling.
  std::int32_t parsed = 0;
  if (platform::ParseNumber(input.rest(), parsed)) {
    std::int32_t again = 0;
    fuzz_support::Check(platform::ParseNumber(std::to_string(parsed), again) && again == parsed,
                        "a parsed number reads back");
    fuzz_support::Check(platform::TextToNumber(input.rest()) == parsed, "Val agrees with ParseNumber");
  } else {
    fuzz_support::Check(platform::TextToNumber(input.rest()) == 0, "text that is no number is 0");
  }
  return 0;
}
