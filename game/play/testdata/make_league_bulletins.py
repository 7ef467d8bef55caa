#!/usr/bin/env python3
"""Writes the expected league bulletins for 0, 3 and 22 players (the views of
league_bulletins_test.cc), built line by line from the bulletin layout, independently of the C++
code.

Run from this directory: python3 make_league_bulletins.py
"""

from bulletin_banner import ESC, ansi_banner, plain_banner

BOARDS = ["QNB", "TRIV", "ZAP"]
NAME = "Quiz Net League"
SEASON = "Season 3 Standings"


# (name, member, points, turns); the winner (season, name, board, points) or None.
VIEWS = {
    0: ([], None),
    3: ([("ANN", 1, 12345678, 31), ("BOB", 0, 700, 2), ("CAROL", 2, 700, 3)], (2, "ZED", "ZAP", 45000)),
    22: ([("PLAYER %03d" % i, (i - 1) % 3, (22 - i + 1) * 100, i) for i in range(1, 23)], None),
}

HEAD = ("Rank".ljust(4) + "  " + "Player".ljust(25) + "  " + "Board".ljust(8) + "  " +
        "Turns".ljust(5) + "  " + "Points".rjust(10)).encode()


def rows(players):
    """The first 20 rows; equal points share the rank of the first of them."""
    out = []
    for i, (name, member, points, turns) in enumerate(players[:20]):
        rank = next(j for j in range(i + 1) if players[j][2] == points) + 1
        out.append(b"      " + ("%4d  %-25s  %-8s  %5d  %10d" % (rank, name, BOARDS[member], turns, points)).encode())
    return out


def centred(text):
    return b" " * (38 - len(text) // 2) + text.encode()


def winner(win):
    if win is None:
        return b"      No season has ended yet."
    season, name, board, points = win
    return b"      Season %d was won by %s (%s) with %d points" % (season, name.encode(), board.encode(), points)


def ansi(players, win):
    lines = ansi_banner()
    lines.append(ESC + b"[1;32;40m" + centred(NAME))
    lines.append(ESC + b"[0;37m" + centred(SEASON))
    lines.append(b"")
    lines.append(b"   " + ESC + b"[44m" + b"   " + ESC + b"[37m" + HEAD + b" " * 9 + ESC + b"[40m")
    lines.append(ESC + b"[0m" + ESC + b"[255D")
    listed = rows(players)
    for n, row in enumerate(listed):
        lines.append((ESC + b"[0;1m" if n % 2 == 0 else ESC + b"[36m") + row)
    if not listed:
        lines.append(ESC + b"[0;1m" + b"      No one yet!")
    lines += [b"", ESC + b"[1;33m" + winner(win), ESC + b"[0m"]
    return lines


def plain(players, win):
    lines = [b" " * 8 + b for b in plain_banner()]
    lines += [b" ", centred(NAME), centred(SEASON), b"", b"      " + HEAD]
    lines.append(b"      " + bytes(0xC4 if c != 0x20 else 0x20 for c in HEAD))
    listed = rows(players)
    lines += listed if listed else [b"      No one yet!"]
    lines += [b"", winner(win), b""]
    return lines


def at_codes(players, win):
    lines = [b" " * 7 + b"@71@" + b + b"@00@" for b in plain_banner()]
    lines += [b" ", b"@0A@" + centred(NAME), b"@07@" + centred(SEASON), b"",
              b"@1F@      " + HEAD + b" " * 9 + b"@00@", b""]
    listed = rows(players)
    for n, row in enumerate(listed):
        lines.append((b"@0F@" if n % 2 == 0 else b"@0B@") + row)
    if not listed:
        lines.append(b"@0F@      No one yet!")
    lines += [b"", b"@0E@" + winner(win), b"@07@"]
    return lines


for count, (players, win) in VIEWS.items():
    for ext, make in (("ans", ansi), ("asc", plain), ("bbs", at_codes)):
        with open("league_%d.%s" % (count, ext), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in make(players, win)))
