#!/usr/bin/env python3
"""Writes the expected bulletin files for 0, 3 and 12 players (the players of
bulletins_test.cc), built line by line from the bulletin layout, independently of the C++ code.

Run from this directory: python3 make_bulletins.py
"""

from bulletin_banner import ESC, HLINE, ansi_banner, plain_banner

PLAYERS = [
    ("ALICE", 12, 22, 2026, 12345678), ("BOB", 1, 5, 2026, 54321),
    ("CAROL", 3, 7, 2026, 54321), ("DAVE", 10, 10, 2026, 9999),
    ("EVE", 9, 30, 2026, 5000), ("FRANK", 2, 2, 2026, 3000),
    ("GRACE", 11, 1, 2025, 2600), ("HEIDI", 7, 4, 2026, 2000),
    ("IVAN", 6, 15, 2026, 1000), ("JUDY ABCDEFGHIJKLMNOPQRST", 5, 5, 2026, 1000),
    ("MALLORY", 4, 4, 2026, 500), ("NIAJ", 8, 8, 2026, 0),
]


def row(p):
    name, month, day, year, score = p
    text = " " * 6 + name.ljust(25) + " " * 4 + "%02d/%02d/%d" % (month, day, year) + " " * 19
    text += str(score).rjust(7)
    return text.encode()


HEAD = b"Player                      Last Played                     Score    "


def ansi(players):
    lines = ansi_banner()
    lines.append(ESC + b"[44m" + ESC + b"[26C" + ESC + b"[1;32;40m" + b"   Top 10 Quizlords")
    lines.append(b"")
    lines.append(b"   " + ESC + b"[44m" + b"   " + ESC + b"[37m" + HEAD + ESC + b"[40m")
    lines.append(ESC + b"[44m" + ESC + b"[0m" + ESC + b"[255D")
    listed = players[:10]
    for n, p in enumerate(listed, 1):
        lines.append((ESC + b"[0;1m" if n % 2 else ESC + b"[36m") + row(p))
    lines += [b""] * (12 - len(listed))
    assert len(lines) == 22
    return lines


def plain(players):
    lines = [b" " * 8 + b for b in plain_banner()]
    lines += [b" ", b" " * 29 + b"Top 10 Quizlords", b"", b" " * 6 + HEAD]
    lines.append(b" " * 6 + HLINE * 6 + b" " * 22 + HLINE * 11 + b" " * 21 + HLINE * 5 + b" ")
    listed = players[:10]
    lines += [row(p) for p in listed]
    lines += [b""] * (12 - len(listed)) + [b""]
    assert len(lines) == 23
    return lines


def colour_codes(players):
    lines = [b" " * 7 + b"@71@" + b + b"@00@" for b in plain_banner()]
    lines += [b" ", b"@0A@" + b" " * 26 + b"Top 10 Quizlords", b"",
              b"@1F@      " + HEAD + b"@00@", b""]
    listed = players[:10]
    for n, p in enumerate(listed, 1):
        lines.append((b"@0F@" if n % 2 else b"@0B@") + row(p))
    lines += [b""] * (12 - len(listed))
    assert len(lines) == 22
    return lines


for count in (0, 3, 12):
    players = PLAYERS[:count]
    for ext, make in (("ans", ansi), ("asc", plain), ("bbs", colour_codes)):
        with open("bulletin_%d.%s" % (count, ext), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in make(players)))
