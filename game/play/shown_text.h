// Names (of players, of the league) as they are written where a caller's terminal or a BBS reads
// them: the screens the door sends, the bulletins. A name is what a caller typed on some board,
// or what another board sent: it is shown as it is, but it never forms a control sequence there,
// nor, in a file of "@" codes, an "@" code.
#pragma once

#include <string_view>

#include "platform/text/fixed_string.h"

enum class ShownIn {
  kTerminal,  // the door's screens, ANSI and plain bulletins: what a terminal acts on goes
  kAtCodes,   // a ".bbs" bulletin, read by a BBS that acts on "@" codes: '@' goes as well
};

// What stands in for a byte that would act instead of being shown.
inline constexpr char kShownStandIn = '?';

// Appends `text` with kShownStandIn for each byte that can start or form a control sequence on a
// terminal: the C0 controls (ESC among them), DEL, and 0x9B, the 8-bit CSI; in kAtCodes also for
// each '@'. Every other byte as it is: the rest of 0x80-0xFF are code page 437's letters and
// signs (0x81 u-umlaut, 0x82 e-acute), common in names.
void AppendShown(std::string_view text, ShownIn where, String& out);
// The same as a text of its own.
String Shown(std::string_view text, ShownIn where);
