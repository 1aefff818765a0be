#!/usr/bin/env python3
"""Rewrites a tile-compressed image whose ZBLANK is a keyword so that ZBLANK
is a column of the table instead (one value per tile), as some writers give it.

    zblank_column.py IN OUT

IN: a file whose extension 1 is the table of a tile-compressed image with a
ZBLANK keyword.  The table's CHECKSUM and DATASUM are dropped (they would no
longer hold).
"""
import struct
import sys

BLOCK = 2880


def cards_of(raw, at):
    """The cards of the header at `at` up to END, and where its data begin."""
    cards = []
    for k in range(at, len(raw), 80):
        card = raw[k:k + 80].decode("ascii")
        if card.startswith("END") and card[3:].strip() == "":
            return cards, (k // BLOCK + 1) * BLOCK
        cards.append(card)
    sys.exit("no END card")


def value(cards, key):
    return next(c[10:].split("/")[0].strip() for c in cards if c[:8].strip() == key)


def card(key, text):
    return f"{key:<8}= {text}".ljust(80)[:80]


def main():
    source, target = sys.argv[1], sys.argv[2]
    raw = open(source, "rb").read()
    primary, table_at = cards_of(raw, 0)
    cards, data_at = cards_of(raw, table_at)
    width, rows = int(value(cards, "NAXIS1")), int(value(cards, "NAXIS2"))
    fields, heap = int(value(cards, "TFIELDS")), int(value(cards, "PCOUNT"))
    blank = int(value(cards, "ZBLANK"))
    n = fields + 1
    out = []
    for c in cards:
        key = c[:8].strip()
        if key in ("ZBLANK", "CHECKSUM", "DATASUM"):
            continue
        if key == "NAXIS1":
            c = card("NAXIS1", f"{width + 4:>20}")
        elif key == "TFIELDS":
            c = card("TFIELDS", f"{n:>20}")
        out.append(c)
        if key == f"TFORM{fields}":
            out += [card(f"TTYPE{n}", "'ZBLANK  '"), card(f"TFORM{n}", "'1J      '")]
    header = "".join(out + ["END".ljust(80)]).encode("ascii")
    header += b" " * (-len(header) % BLOCK)
    body = b"".join(raw[data_at + r * width:data_at + (r + 1) * width] + struct.pack(">i", blank)
                    for r in range(rows))
    body += raw[data_at + rows * width:data_at + rows * width + heap]
    body += b"\0" * (-len(body) % BLOCK)
    with open(target, "wb") as f:
        f.write(raw[:table_at] + header + body)


if __name__ == "__main__":
    main()
