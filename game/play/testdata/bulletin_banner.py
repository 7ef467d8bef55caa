"""The banner the game's bulletins and the league's share, and the code page 437 bytes it is
drawn with, for the generators of the expected bulletins."""

ESC = b"\x1b"
FULL, UPPER, LOWER, HLINE = b"\xdb", b"\xdf", b"\xdc", b"\xc4"

# Box-drawing letters of the banner, three rows, five columns, two apart, two blanks each side.
BOX = {"=": 0xCD, "|": 0xBA, "F": 0xC9, "7": 0xBB, "L": 0xC8, "J": 0xBC,
       "E": 0xCC, "T": 0xCB, "W": 0xCA, "+": 0xCE, " ": 0x20}
GLYPHS = {
    "Q": ["F===7", "|   |", "L==+J"], "U": ["|   |", "|   |", "L===J"],
    "I": [" =T= ", "  |  ", " =W= "], "Z": ["====7", "F===J", "L===="],
    "L": ["|    ", "|    ", "L===="], "O": ["F===7", "|   |", "L===J"],
    "R": ["F===7", "E==TJ", "|  L="], "D": ["F==7 ", "|  L7", "L===J"],
}


def letters(line):
    text = "  " + "  ".join(GLYPHS[c][line] for c in "QUIZLORD") + "  "
    assert len(text) == 58
    return bytes(BOX[c] for c in text)


def plain_banner():
    yield FULL + UPPER * 58 + FULL
    for i in range(3):
        yield FULL + letters(i) + FULL
    yield FULL + LOWER * 58 + FULL


def ansi_banner():
    """The ANSI banner's lines, up to and including the reset after it."""
    lines = [ESC + b"[9C" + ESC + b"[0;31;44m" + FULL + UPPER * 58 + FULL + ESC + b"[40m"]
    for i in range(3):
        lines.append(ESC + b"[44m" + ESC + b"[9C" + FULL + ESC + b"[1;33m" + letters(i) +
                     ESC + b"[0;31;44m" + FULL + ESC + b"[40m")
    lines.append(ESC + b"[44m" + ESC + b"[9C" + FULL + LOWER * 58 + FULL + ESC + b"[40m")
    lines.append(ESC + b"[0m" + ESC + b"[255D")
    return lines
