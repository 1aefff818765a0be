#!/usr/bin/env python3
"""psdraw.py FILE.ps: prints what the pages of a PostScript file (as the
graphics library writes it) draw, one item a line, for checks to grep:

    stroke PAGE WIDTH MARKS X0 X1 Y0 Y1   one stroked path: its line width, its
                                          dash pattern as marks ("-" a dash,
                                          "." a dot, "full" for none) and the
                                          bounds of its points
    text PAGE STRING                      one string shown (the pieces of an
                                          array shown at once joined)

Page coordinates are those of the page content.  Fills and clip paths are
not listed.  Used as a module, read(path) gives the same as tuples.

psdraw.py --pages FILE.ps prints the pages themselves, from the first
%%Page line on, with the date and time of the identification stamp masked
(pages(path) as a module): what two plots of one session or of two runs must
share whatever the clock.  The creation date and the fonts before the pages
are left out (the glyphs embedded are those the texts show, the stamp's
date and time among them).
"""
import re
import sys

# The date and time that the graphics library's identification stamp writes
# after the user's name, " %e-%b-%Y %H:%M" (" 5-Jan-2027 09:03").
STAMP = re.compile(rb"[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9]{4} [0-9][0-9]:[0-9][0-9]")
TOKEN = re.compile(rb"%[^\n]*|\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>|\[|\]|[^\s()\[\]<>%]+")


def unescape(b):
    out, i = bytearray(), 1
    while i < len(b) - 1:
        c = b[i]
        if c == 0x5C:  # backslash
            i += 1
            e = b[i]
            if 0x30 <= e <= 0x37:
                j = i
                while j < min(i + 3, len(b) - 1) and 0x30 <= b[j] <= 0x37:
                    j += 1
                out.append(int(b[i:j], 8) & 0xFF)
                i = j
                continue
            out += {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t"}.get(e, bytes([e]))
        else:
            out.append(c)
        i += 1
    return out.decode("latin-1")


def marks(dash, width):
    if not dash:
        return "full"
    return "".join("-" if on > 2 * width else "." for on in dash[0::2])


def read(path):
    """[(kind, page, ...)]: ("stroke", page, width, marks, x0, x1, y0, y1) and
    ("text", page, string)."""
    data = open(path, "rb").read()
    items, page = [], 0
    numbers, array, array_text, in_array = [], [], "", False
    last_string, dash, width, xs, ys = "", [], 0.0, [], []
    for m in TOKEN.finditer(data):
        t = m.group(0)
        if t.startswith(b"%"):
            if t.startswith(b"%%Page:"):
                page += 1
            continue
        if page == 0:
            continue
        if t.startswith(b"("):
            s = unescape(t)
            if in_array:
                array_text += s
            else:
                last_string = s
            continue
        if t.startswith(b"<"):
            if in_array:
                array_text += "?"
            else:
                last_string = "?"
            continue
        if t == b"[":
            in_array, numbers, array_text = True, [], ""
            continue
        if t == b"]":
            in_array, array, numbers = False, numbers, []
            continue
        try:
            numbers.append(float(t))
            continue
        except ValueError:
            pass
        op = t.decode("latin-1")
        if op in ("m", "l") and len(numbers) >= 2:
            xs.append(numbers[-2])
            ys.append(numbers[-1])
        elif op == "c" and len(numbers) >= 6:
            xs += numbers[-6::2]
            ys += numbers[-5::2]
        elif op == "d":
            dash = array
        elif op == "w" and numbers:
            width = numbers[-1]
        elif op == "S":
            if xs:
                items.append(("stroke", page, width, marks(dash, width), min(xs), max(xs), min(ys), max(ys)))
            xs, ys = [], []
        elif op in ("f", "f*", "n", "W", "re"):
            xs, ys = [], []
        elif op == "Tj":
            items.append(("text", page, last_string))
        elif op == "TJ":
            items.append(("text", page, array_text))
        if not in_array:
            numbers = []
    return items


def pages(path):
    """The pages of a PostScript file from its first %%Page line, as bytes,
    with the stamp's date and time replaced by <STAMP>."""
    data = open(path, "rb").read()
    first = data.find(b"\n%%Page:")
    return STAMP.sub(b"<STAMP>", data[first + 1:] if first >= 0 else b"")


def main():
    if sys.argv[1] == "--pages":
        sys.stdout.buffer.write(pages(sys.argv[2]))
        return
    for item in read(sys.argv[1]):
        if item[0] == "stroke":
            print("stroke %d %g %s %.3f %.3f %.3f %.3f" % item[1:])
        else:
            print("text %d %s" % item[1:])


if __name__ == "__main__":
    main()
