#!/usr/bin/env python3
"""Rewrites the header of extension 1 so that the named keywords come last,
after all its other keywords, as some writers order the keywords of a
tile-compressed image extension (ZTENSION, ZPCOUNT and ZGCOUNT last).

    keys_last.py IN OUT KEY...

The header keeps its size; its CHECKSUM and DATASUM are dropped (the first
would no longer hold).
"""
import sys

BLOCK = 2880


def header_end(raw, at):
    """Where the END card of the header at `at` stands, and where its data begin."""
    for k in range(at, len(raw), 80):
        if raw[k:k + 3] == b"END" and raw[k + 3:k + 80].strip() == b"":
            return k, (k // BLOCK + 1) * BLOCK
    sys.exit("no END card")


def main():
    source, target, keys = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    raw = open(source, "rb").read()
    _, first = header_end(raw, 0)
    end, data = header_end(raw, first)
    cards = [raw[k:k + 80] for k in range(first, end, 80)]
    name = lambda card: card[:8].decode("ascii").strip()
    cards = [c for c in cards if name(c) not in ("CHECKSUM", "DATASUM")]
    moved = [c for c in cards if name(c) in keys]
    if len(moved) != len(keys):
        sys.exit("keywords missing from extension 1")
    header = b"".join([c for c in cards if name(c) not in keys] + moved)
    header += b"END".ljust(80) + b" " * (data - first - len(header) - 80)
    open(target, "wb").write(raw[:first] + header + raw[data:])


if __name__ == "__main__":
    main()
