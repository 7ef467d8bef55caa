#include "door/console/door_output.h"

#include "door/console/ansi_interpreter.h"
#include "door/console/status_line.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/local/display.h"
#include "platform/local/pc_colors.h"
#include "platform/local/screen.h"
#include "platform/text/decimal_text.h"

namespace {

bool Remote() { return Door().BaudRate != 0; }

// The SGR sequence of every attribute, spelt once when the program is built: a screen sets a
// colour dozens of times, and each is then a look-up.
struct ColorSequences {
  char text[256][16] = {};
  std::uint8_t size[256] = {};
};

constexpr ColorSequences SpellColorSequences() {
  ColorSequences sequences;
  for (int attribute = 0; attribute < 256; ++attribute) {
    char* text = sequences.text[attribute];
    std::uint8_t size = 0;
    auto put = [&](std::string_view part) {
      for (char ch : part) text[size++] = ch;
    };
    put("\x1b[0");
    if (attribute & 0x80) put(";5");
    if (attribute & 0x08) put(";1");
    put(";3");
    text[size++] = static_cast<char>('0' + platform::kPcToAnsiColor[attribute & 0x07]);
    put(";4");
    text[size++] = static_cast<char>('0' + platform::kPcToAnsiColor[(attribute >> 4) & 0x07]);
    put("m");
    sequences.size[attribute] = size;
  }
  return sequences;
}

constexpr ColorSequences kColorSequences = SpellColorSequences();

}  // namespace

void LocalWrite(std::string_view text) { AnsiInterpretText(text); }

void LocalSetColor(int foreground, int background) {
  LocalWrite(AnsiColorSequence(static_cast<std::uint8_t>(background * 16 + foreground)));
}

void ComSendString(std::string_view text) {
  ComQueueBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string_view AnsiColorSequence(std::uint8_t attribute) {
  return {kColorSequences.text[attribute], kColorSequences.size[attribute]};
}

void DoorWrite(std::string_view text) {
  LocalWrite(text);
  if (Remote()) ComSendString(text);
}

void DoorWriteRepeated(char ch, int count) {
  String run;
  for (int i = 0; i < count; ++i) run.Append(ch);
  DoorWrite(run);
}

void DoorWriteLn(std::string_view text) {
  DoorWrite(text);
  std::uint8_t remembered = platform::LocalScreen().attribute();
  DoorSetColor(7, 0);
  LocalWrite("\r\n");
  if (Remote()) ComSendString("\r\n");
  DoorSetColor(remembered & 15, remembered / 16);
}

void DoorWriteLnLogged(std::string_view text) {
  DoorWriteLn(text);
  // One write, so that lines of doors on other nodes sharing the log are not cut into it.
  String line(text);
  char logged[String::kCapacity + 1];
  line.view().copy(logged, line.size());
  logged[line.size()] = '\n';
  platform::WriteToLogWhenHeadless(std::string_view(logged, line.size() + 1));
}

void DoorWriteInt(std::int16_t value) { DoorWrite(DecimalText(value)); }

void DoorWriteLong(std::int32_t value) { DoorWrite(DecimalText(value)); }

// The local screen takes the colour and the position as reading their sequences would leave it.
void DoorSetColor(int foreground, int background) {
  if (!Door().AnsiEnabled) return;
  const auto attribute = static_cast<std::uint8_t>(background * 16 | foreground);
  const std::string_view sequence = AnsiColorSequence(attribute);
  if (!AnsiSetAttribute(attribute)) LocalWrite(sequence);
  if (Remote()) ComSendString(sequence);
}

void DoorClearScreen() {
  // A terminal without ANSI gets the form feed, which homes it.
  DoorWrite(Door().AnsiEnabled ? kAnsiClearScreen : "\x0c");
  DoorStatusLine(false);
}

void DoorGotoXY(int x, int y) {
  if (!Door().AnsiEnabled) return;
  // ESC "[", two numbers of any int and two characters more.
  char text[2 * 11 + 4];
  std::size_t size = 0;
  auto put = [&](std::string_view part) {
    for (char ch : part) text[size++] = ch;
  };
  put("\x1b[");
  put(DecimalText(y));
  put(";");
  put(DecimalText(x));
  put("H");
  const std::string_view sequence(text, size);
  if (!AnsiGotoXY(x, y)) LocalWrite(sequence);
  if (Remote()) ComSendString(sequence);
}
