#!/usr/bin/env python3
"""Seeded fuzz run of the programs on damaged input files (`make fuzz`).

Small valid FITS images, region files, profile tables, profile files and
profile libraries are made with the package's own tools, then mutated
byte-wise and field-wise (flipped and random bytes, truncation, header cards
with hostile values, duplicated and removed lines, NUL bytes, very long lines,
huge numbers, blank fields, missing terminators, too many records, a folder
in place of the file).  Every mutated input is run through the sanitizer build with scripted
answers, each run in a fresh folder under a time limit:

    fits     smooth in each of the four modes, ringsum in batch mode
    region   ringsum in batch mode over the region file (two settings)
    profile  mutrace on the /NULL device with commands, a PostScript hardcopy
    pr       mufit MODE 0 on the /NULL device over the profile file: plot
             kinds, limits, cuts, shift, symbols, star, listings, a de
             Vaucouleurs fit, a PostScript hardcopy
    pub      the same over an entry of the profile library (two objects,
             one with E-W values)

A run is a finding when it dies on a signal, prints a sanitizer report, does
not end in time, ends with status 0 after an error message, ends with a status
other than 0 and 1, or fails and leaves a file behind.  The files of every
finding are kept under OUT/<format>/<case>-<run>/ (the input in setup/, the
command in cmd, the answers in stdin, and repro.sh); the exit status is 1 when
there was any.  The same seed always gives the same cases.

    run.py --bin BUILD/bin [--seed N] [--cases N] [--jobs N] [--timeout S]
           [--formats fits,region,profile,pr,pub] [--out DIR]

Standard library only.
"""
import argparse
import concurrent.futures
import gzip
import math
import os
import random
import re
import resource
import selectors
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FORMATS = ("fits", "region", "profile", "pr", "pub")
PROGRAMS = ("smooth", "ringsum", "mutrace", "mufit")

# Limits of one run: a tiny input must not make a program allocate, hold or
# write more than this.
MAX_ALLOC_MB = 1024
MAX_RSS_MB = 2048
MAX_FILE_BYTES = 64 << 20

# ---------------------------------------------------------------- seeds

STARS = [(6.3, 7.6, 500.0, 1.5), (11.0, 10.0, 300.0, 1.2), (22.0, 20.0, 400.0, 1.3)]


def star_pixels(nx, ny, scale):
    rows = []
    for j in range(1, ny + 1):
        row = []
        for i in range(1, nx + 1):
            v = 100.0 + 0.2 * i - 0.1 * j
            for x0, y0, amp, sg in STARS:
                d2 = (i - x0) ** 2 + (j - y0) ** 2
                v += amp * pow(2.718281828459045, -d2 / (2 * sg * sg))
            row.append("%.4f" % (v * scale))
        rows.append(" ".join(row))
    return "\n".join(rows) + "\n"


GOOD_KEYS = ["OBJECT='FUZZ'", "CDELT1=-0.000277778", "EXPTIME=600.0"]

# name -> (nx, ny, fitsmake options); the pixels are two stars on a sky plane.
FITS_SEEDS = {
    "f32": (32, 32, ["--bitpix", "-32"]),
    "i16s": (16, 16, ["--bitpix", "16", "--scale", "2", "100"]),
    "i8": (16, 12, ["--bitpix", "8"]),  # pixels scaled into 0 to 255
    "i32": (16, 16, ["--bitpix", "32"]),
    "f64": (16, 16, ["--bitpix", "-64"]),
    "cube": (16, 16, ["--naxis", "3"]),
    "i16blank": (16, 16, ["--bitpix", "16", "--scale", "2", "100", "--key", "BLANK=-32768",
                          "--set", "7", "8", "nan", "--set", "12", "3", "nan"]),
    "planes": (16, 16, ["--bitpix", "16", "--planes", "3"]),
    # Tile-compressed, in extension 1: named img.fits.fz[1], see make_case.
    "fzrice": (40, 20, ["--bitpix", "16", "--scale", "2", "100", "--key", "BLANK=-32768",
                        "--set", "7", "8", "nan", "--compress", "rice"]),
    "fzgzip": (40, 20, ["--bitpix", "-32", "--set", "7", "8", "nan", "--compress", "gzip"]),
    # Quantized by fpack (ZBLANK for the undefined pixel), see make_seeds.
    "fzquant": (40, 20, ["--bitpix", "-32", "--set", "7", "8", "nan"]),
}

# The region file of the image cases: on the smallest image too.
SMALL_REGION = b"image\ncircle(6,8,3)\ncircle(11,10,2)\n"

REGION_SEEDS = {
    "two": "image\ncircle(6,8,4)\ncircle(22,20,3)\n",
    "ds9": ("# Region file: circles in image coordinates\n"
            "global color=green dashlist=8 3 width=1 font=\"helvetica 10 normal roman\" "
            "select=1 highlite=1 dash=0 fixed=0 edit=1 move=1 delete=1 include=1 source=1\n"
            "image\n"
            "circle(6.3,7.6,3) # text={star 1}\n"
            "circle(22.0,20.0,2.5) # text={star 2}\n"
            "circle(16.5,16.5,6) # text={middle}\n"),
    # Circles on both sides of the last line that is read (999).
    "long": ("".join("# line %d\n" % k for k in range(1, 997)) + "image\n"
             + "circle(6,8,4)\ncircle(22,20,3)\ncircle(16.5,16.5,6)\ncircle(6,8,2)\n"),
}


def make_seeds(bin_dir, folder, env):
    """Writes the seed files into folder; returns {format: {name: bytes}}."""
    os.makedirs(folder, exist_ok=True)
    seeds = {f: {} for f in FORMATS}
    for name, (nx, ny, opts) in FITS_SEEDS.items():
        pix = os.path.join(folder, name + ".txt")
        with open(pix, "w") as f:
            f.write(star_pixels(nx, ny * (3 if name == "planes" else 1), 0.4 if name == "i8" else 1.0))
        path = os.path.join(folder, name + ".fits")
        keys = []
        for k in GOOD_KEYS:
            keys += ["--key", k]
        subprocess.run([os.path.join(bin_dir, "fitsmake"), path, str(nx), str(ny), "--pixels", pix]
                       + opts + keys, check=True, env=env)
        if name == "fzquant":
            # fpack's default quantization, its dithering seed from the first
            # tile so that the seed is the same at every run.
            if os.path.exists(path + ".fz"):
                os.remove(path + ".fz")
            subprocess.run(["fpack", "-qt", "4", "-O", path + ".fz", path], check=True, env=env)
            path += ".fz"
        with open(path, "rb") as f:
            seeds["fits"][name] = f.read()
    seeds["fits"]["gz"] = seeds["fits"]["f32"]  # written compressed, see fits_case
    seeds["region"] = {k: v.encode() for k, v in REGION_SEEDS.items()}
    with open(os.path.join(SOURCE, "demo", "data", "galaxy.reg"), "rb") as f:
        # The sample's circles, moved onto the small image.
        text = f.read().decode()
        seeds["region"]["sample"] = re.sub(
            r"circle\(([\d.]+),([\d.]+),([\d.]+)\)",
            lambda m: "circle(%.1f,%.1f,%s)" % (float(m.group(1)) / 8, float(m.group(2)) / 8,
                                                min(float(m.group(3)), 5)), text).encode()
    with open(os.path.join(SOURCE, "mutrace", "tests", "e2e", "_fixtures", "small.prf"), "rb") as f:
        seeds["profile"]["small"] = f.read()
    out = subprocess.run([os.path.join(bin_dir, "mkprofile")], check=True, env=env,
                         stdout=subprocess.PIPE)
    seeds["profile"]["model"] = out.stdout
    make_profile_seeds(bin_dir, env, seeds)
    return seeds


# Profile records of a de Vaucouleurs law (mu_e 20 at R_e 4), R 1 to 32:
# R, log R, mu, R^(1/4), the mean profile at 0.8 R, ellipticity, position angle.
def law_records(first, count, ew=False):
    rows = []
    for j in range(count):
        r = first * 2.0 ** j
        rm = 0.8 * r
        mu = 20.0 + 8.3268 * ((r / 4.0) ** 0.25 - 1.0)
        v = [r, math.log10(r), mu, r ** 0.25, rm, math.log10(rm), rm ** 0.25, 0.1 + 0.05 * j,
             40.0 + 5 * j]
        if ew:
            v.append(0.6 * r)
        rows.append(v)
    return rows


HEADINGS = ["       R   log R      mu  R^1/4            Rmean log Rmean          Rmean^1/4",
            "                                                                     ellip.      P.A.",
            "  fuzz seed", ""]


def make_profile_seeds(bin_dir, env, seeds):
    """Small profile files and a small profile library, their records written
    by mkprlib."""
    def rec(values):
        out = subprocess.run([os.path.join(bin_dir, "mkprlib"), "rec"] + ["%.4f" % v for v in values],
                             check=True, env=env, stdout=subprocess.PIPE)
        return out.stdout.decode().rstrip("\n")

    def entry(header, title, rows):
        return [header, title] + HEADINGS + [rec(v) for v in rows]

    law = law_records(1.0, 6)
    seeds["pr"]["small"] = "\n".join(
        entry("Profile file of a fuzz seed", "   FUZZ LAW GALAXY, R^1/4 law                R", law)
    ).encode() + b"\n"
    # Major axis only (a mean R of 999 in the first record), ended by a zero record.
    major = [v[:4] + [999.0, 0.0, 0.0] + v[7:] for v in law[:5]]
    seeds["pr"]["major"] = "\n".join(
        entry("Profile file, major axis only", "   FUZZ MAJOR ONLY                          V", major)
        + [rec([0.0] * 9), "after the terminator"]).encode() + b"\n"
    lib = (entry("entry 1                                     ccd B",
                 "   NGC3115   law galaxy                     B", law) + [""]
           + entry("entry 2                                     ccd V with E-W r(E-W)",
                   "   M31       E-W entry                      V", law_records(1.0, 5, ew=True)) + [""]
           + entry("entry 3                                     ccd I",
                   "   NGC3115   second entry                   I", law_records(2.0, 4)) + [""])
    seeds["pub"]["lib"] = "\n".join(lib).encode() + b"\n"


# ---------------------------------------------------------------- mutations

HUGE = ["1e10", "-1e10", "1e38", "3.4e38", "3.5e38", "1e39", "1e308", "-1e308", "inf", "-inf",
        "nan", "0", "-0", "-1", "1e-45", "1e-320", "2147483647", "2147483648", "-2147483649",
        "16777217", "99999", "1.5e9", "1d5", "-9.99e37"]

CARD_VALUES = {
    "NAXIS1": ["0", "-1", "-16", "1", "15", "17", "33", "100000", "2147483647", "4294967296",
               "999999999999", "46341", "65536", "'abc'", "1.5", "1E10"],
    "NAXIS2": ["0", "-1", "-16", "1", "15", "17", "33", "100000", "2147483647", "4294967296",
               "999999999999", "46341", "65536", "'abc'", "1.5", "1E10"],
    "NAXIS": ["0", "1", "3", "4", "999", "-1", "2.0", "'2'"],
    "NAXIS3": ["0", "-1", "1", "100000", "2147483647"],
    "BITPIX": ["0", "7", "12", "24", "-16", "64", "-8", "17", "-128", "'X'"],
    "BSCALE": ["0", "-1", "1E38", "1E-38", "1E300", "'x'"],
    "BZERO": ["1E38", "-1E300", "32768", "2147483648", "'x'"],
    "BLANK": ["0", "-32768", "255", "99999999999"],
    "CDELT1": ["0", "1E30", "-1E-30", "'x'", "1E-40", "3600", "-1E38"],
    "SECPPIX": ["0", "1E30", "-1", "0.5"],
    "EXPTIME": ["0", "-1", "1E-30", "1E38", "'x'", "1E-45"],
    "OBJECT": ["'" + "A" * 68 + "'", "'O''Brien'", "'unterminated", "'\0NUL'", "''", "12345"],
}


def card(key, value):
    return ("%-8s= %20s" % (key, value)).ljust(80)[:80].encode("latin-1")


def split_header(data):
    """(cards, rest): the 80-byte cards up to and with END, and the bytes
    after the header blocks; None when no END card is found."""
    cards = []
    for pos in range(0, len(data) - 79, 80):
        c = data[pos:pos + 80]
        cards.append(c)
        if c[:8] == b"END     ":
            end = (pos // 2880 + 1) * 2880
            return cards, data[end:]
    return None


def join_header(cards, rest):
    head = b"".join(cards)
    head += b" " * (-len(head) % 2880)
    return head + rest


def mut_card(rng, data):
    parts = split_header(data)
    if parts is None:
        return mut_flip(rng, data)
    cards, rest = parts
    key = rng.choice(sorted(CARD_VALUES))
    value = rng.choice(CARD_VALUES[key])
    new = card(key, value)
    for k, c in enumerate(cards):
        if c[:8] == key.ljust(8).encode():
            cards[k] = new
            break
    else:
        cards.insert(len(cards) - 1, new)
    return join_header(cards, rest), "card %s=%s" % (key, value.replace("\0", "\\0"))


DIMENSIONS = [(46341, 46341), (100000, 100000), (65536, 65536), (30000, 30000), (2147483647, 2),
              (2, 2147483647), (1, 1), (1, 100000), (100000, 1), (16, 17), (17, 16), (0, 0)]


def mut_dims(rng, data):
    """Both axes at once: a declared size far beyond the file."""
    parts = split_header(data)
    if parts is None:
        return mut_flip(rng, data)
    cards, rest = parts
    nx, ny = rng.choice(DIMENSIONS)
    for k, c in enumerate(cards):
        if c[:8] == b"NAXIS1  ":
            cards[k] = card("NAXIS1", str(nx))
        elif c[:8] == b"NAXIS2  ":
            cards[k] = card("NAXIS2", str(ny))
    return join_header(cards, rest), "NAXIS1=%d NAXIS2=%d" % (nx, ny)


def mut_card_drop_dup(rng, data):
    parts = split_header(data)
    if parts is None or len(parts[0]) < 3:
        return mut_flip(rng, data)
    cards, rest = parts
    k = rng.randrange(len(cards) - 1)
    name = cards[k][:8].decode("latin-1").strip()
    if rng.random() < 0.5:
        del cards[k]
        return join_header(cards, rest), "card %s removed" % name
    cards.insert(k, cards[k])
    return join_header(cards, rest), "card %s doubled" % name


def mut_flip(rng, data):
    if not data:
        return b"\xff", "byte added"
    b = bytearray(data)
    n = rng.randint(1, 8)
    for _ in range(n):
        p = rng.randrange(len(b))
        b[p] ^= 1 << rng.randrange(8)
    return bytes(b), "%d bit flips" % n


def mut_random(rng, data):
    if not data:
        return bytes([rng.randrange(256)]), "random byte"
    b = bytearray(data)
    p = rng.randrange(len(b))
    n = rng.randint(1, 16)
    for k in range(p, min(p + n, len(b))):
        b[k] = rng.randrange(256)
    return bytes(b), "random bytes at %d" % p


def mut_truncate(rng, data):
    if len(data) < 2:
        return b"", "emptied"
    choices = [rng.randrange(len(data)), len(data) - rng.randint(1, 16)]
    if len(data) > 2880:
        choices += [2880, 2880 + rng.randrange(1, 80), 2800]
    n = max(0, rng.choice(choices))
    return data[:n], "truncated to %d bytes" % n


def mut_nul(rng, data):
    p = rng.randrange(len(data) + 1) if data else 0
    n = rng.choice([1, 1, 2, 8])
    if rng.random() < 0.5:
        return data[:p] + b"\0" * n + data[p:], "%d NUL inserted at %d" % (n, p)
    return data[:p] + b"\0" * n + data[p + n:], "%d NUL written at %d" % (n, p)


def mut_extend(rng, data):
    n = rng.choice([1, 79, 2880, 10000])
    return data + bytes(rng.randrange(256) for _ in range(n)), "%d bytes appended" % n


def mut_delete(rng, data):
    if len(data) < 2:
        return mut_extend(rng, data)
    p = rng.randrange(len(data))
    n = rng.choice([1, 80, rng.randint(1, 400)])
    return data[:p] + data[p + n:], "%d bytes deleted at %d" % (n, p)


def mut_repeat(rng, data):
    if len(data) < 2:
        return mut_extend(rng, data)
    p = rng.randrange(len(data))
    n = rng.choice([80, rng.randint(1, 400)])
    return data[:p] + data[p:p + n] + data[p:], "%d bytes repeated at %d" % (n, p)


def lines_of(data):
    return data.split(b"\n")


def mut_lines(rng, data):
    lines = lines_of(data)
    k = rng.randrange(len(lines))
    op = rng.choice(["dup", "drop", "swap", "many"])
    if op == "dup":
        lines.insert(k, lines[k])
    elif op == "drop":
        del lines[k]
    elif op == "swap" and len(lines) > 1:
        j = rng.randrange(len(lines))
        lines[k], lines[j] = lines[j], lines[k]
    else:
        n = rng.choice([1000, 1100, 5000])
        lines[k:k + 1] = [lines[k]] * n
        return b"\n".join(lines), "line %d repeated %d times" % (k + 1, n)
    return b"\n".join(lines), "line %d %s" % (k + 1, op)


def mut_long_line(rng, data):
    lines = lines_of(data)
    k = rng.randrange(len(lines))
    n = rng.choice([81, 200, 5000, 200000])
    fill = rng.choice([b"9", b" ", b"x", b"circle(1,1,1)"])
    lines[k] = (lines[k] + fill * n)[: len(lines[k]) + n]
    return b"\n".join(lines), "line %d made %d bytes longer" % (k + 1, n)


def mut_crlf(rng, data):
    if rng.random() < 0.5:
        return data.replace(b"\n", b"\r\n"), "CRLF line ends"
    return data.rstrip(b"\n"), "no final line end"


def mut_circle(rng, data):
    lines = lines_of(data)
    idx = [k for k, l in enumerate(lines) if b"circle(" in l]
    if not idx:
        return mut_lines(rng, data)
    k = rng.choice(idx)
    m = re.search(rb"circle\(([^)]*)\)", lines[k])
    nums = m.group(1).split(b",") if m else [b"1", b"1", b"1"]
    while len(nums) < 3:
        nums.append(b"1")
    j = rng.randrange(3)
    value = rng.choice(HUGE)
    nums[j] = value.encode()
    if rng.random() < 0.15:
        nums = nums[:rng.randrange(3)] if rng.random() < 0.5 else nums + [b"7"]
    new = b"circle(" + b",".join(nums) + b")"
    lines[k] = lines[k][:m.start()] + new + lines[k][m.end():] if m else new
    return b"\n".join(lines), "line %d %s" % (k + 1, new.decode("latin-1"))


def mut_region_line(rng, data):
    lines = lines_of(data)
    k = rng.randrange(len(lines) + 1)
    new = rng.choice([b"physical", b"circle(", b"circle)1,2,3(", b"circle(1,2,3", b"cir",
                     b"circle((5,5,3))", b"circle(5 5 3)", b"circle(5,5,3,)", b"circle(,,)",
                     b"circle(5;5;3)", b"circle(5,5,3) circle(6,6,3)", b"circle(\x00,5,3)",
                     b"fk5", b"galactic", b"wcsa", b"fk5;circle(6,8,4\")", b"wcs0", b"FK5"])
    lines.insert(k, new)
    return b"\n".join(lines), "line %r inserted at %d" % (new, k + 1)


def field8(text):
    return text.rjust(8)[-8:].encode() if len(text) <= 8 else text[:8].encode()


COUNT_VALUES = ["0", "-1", "1000", "1001", "99999999", "-9999999", "8", "6", "1e3", "abc", "",
                "2147483647"]
ROW_VALUES = ["-9.99e37", "9.99e37", "1.00e38", "3.5e38", "nan", "inf", "-inf", "0", "-1.0",
              "1e-38", "1e-45", "99999999", "********", "1d300", "100", "99.99"]


def mut_profile_field(rng, data):
    lines = lines_of(data)
    if len(lines) < 4:
        return mut_lines(rng, data)
    if rng.random() < 0.35:
        k = 3
        col = 24 + 8 * rng.randrange(7)
        value = rng.choice(COUNT_VALUES)
    else:
        if len(lines) < 12:
            return mut_lines(rng, data)
        k = rng.randrange(11, len(lines))
        col = 8 * rng.randrange(10)
        value = rng.choice(ROW_VALUES)
    line = lines[k].ljust(col + 8)
    lines[k] = line[:col] + field8(value) + line[col + 8:]
    return b"\n".join(lines), "record %d columns %d-%d = %r" % (k + 1, col + 1, col + 8, value)


def mut_profile_rows(rng, data):
    """Many rows: more than the table can hold."""
    lines = lines_of(data)
    if len(lines) < 13:
        return mut_lines(rng, data)
    n = rng.choice([989, 990, 1000, 1500])
    row = lines[11]
    body = lines[:11] + [row] * n
    return b"\n".join(body) + b"\n", "%d rows" % n


# The fields of a profile record of mufit: (first column, width).
PR_FIELDS = [(5, 8), (14, 8), (23, 7), (31, 6), (46, 8), (55, 8), (72, 6), (87, 5), (92, 10),
             (102, 10)]
PR_VALUES = ["-9.99e37", "9.99e37", "1e38", "-1e38", "3.5e38", "1e39", "1d300", "nan", "NaN",
             "inf", "-inf", "", "0", "-0", "0.", "999", "999.00", "99999999", "-9999999",
             "1e-45", "1e-38", "-1", "-3.5", "-5", "********", "abc", "1.2.3", "+", "-", "."]


def is_pr_record(line):
    """A profile record: an R field that reads as a number, after 4 blanks."""
    if len(line) < 36 or line[:4] != b"    ":
        return False
    try:
        float(line[4:12])
        return True
    except ValueError:
        return False


def pr_records(lines):
    return [k for k, l in enumerate(lines) if is_pr_record(l)]


def set_field(line, col, w, text):
    line = line.ljust(col - 1 + w)
    return line[:col - 1] + text.rjust(w)[-w:].encode() + line[col - 1 + w:]


def mut_pr_field(rng, data):
    """One field of a profile record (the first of an entry now and then)."""
    lines = lines_of(data)
    recs = pr_records(lines)
    if not recs:
        return mut_lines(rng, data)
    k = rng.choice(recs) if rng.random() < 0.7 else recs[0]
    col, w = rng.choice(PR_FIELDS)
    value = rng.choice(PR_VALUES)
    lines[k] = set_field(lines[k], col, w, value)
    return b"\n".join(lines), "record %d columns %d-%d = %r" % (k + 1, col, col + w - 1, value)


def mut_pr_999(rng, data):
    """A mean-only (major R 999) or major-only (mean R 999) first record."""
    lines = lines_of(data)
    recs = pr_records(lines)
    if not recs:
        return mut_lines(rng, data)
    firsts = [k for k in recs if k - 1 not in recs]
    k = rng.choice(firsts)
    col = rng.choice([5, 46])
    lines[k] = set_field(lines[k], col, 8, "999.00")
    if rng.random() < 0.5:
        # The rest of the mean-only or major-only entry: zero radii as written.
        for j in range(k + 1, len(lines)):
            if j not in recs:
                break
            lines[j] = set_field(lines[j], col, 8, "999.00")
    return b"\n".join(lines), "R 999 in columns %d-%d from record %d" % (col, col + 7, k + 1)


def mut_pr_terminator(rng, data):
    """The end of an entry: no terminator, a terminator of zeros written out,
    one that is no terminator (mu not 0), a zero record early."""
    lines = lines_of(data)
    blanks = [k for k, l in enumerate(lines) if not l.strip() and k > 0 and is_pr_record(lines[k - 1])]
    recs = pr_records(lines)
    op = rng.choice(["drop", "zeros", "almost", "early"])
    zero = b"        0.00    0.000  0.000  0.000"
    if op == "drop" and blanks:
        k = rng.choice(blanks)
        del lines[k]
        return b"\n".join(lines), "terminator record %d removed" % (k + 1)
    if op == "zeros" and blanks:
        k = rng.choice(blanks)
        lines[k] = zero
        return b"\n".join(lines), "terminator record %d of zeros" % (k + 1)
    if op == "almost" and blanks:
        k = rng.choice(blanks)
        lines[k] = b"        0.00    0.000 20.000"
        return b"\n".join(lines), "terminator record %d with mu 20" % (k + 1)
    if not recs:
        return mut_lines(rng, data)
    k = rng.choice(recs)
    lines.insert(k, rng.choice([zero, b"", b"    0.00    0.000"]))
    return b"\n".join(lines), "zero record inserted at %d" % (k + 1)


def mut_pr_many(rng, data):
    """More profile records than an entry may have."""
    lines = lines_of(data)
    recs = pr_records(lines)
    if not recs:
        return mut_lines(rng, data)
    k = rng.choice(recs)
    n = rng.choice([499, 500, 501, 502, 600, 1000, 5000])
    lines[k:k + 1] = [lines[k]] * n
    return b"\n".join(lines), "record %d repeated %d times" % (k + 1, n)


def mut_pr_cut(rng, data):
    """An entry truncated: the file ends in its title, headings or records,
    or inside a record."""
    lines = lines_of(data)
    k = rng.randrange(1, len(lines)) if len(lines) > 1 else 0
    head = b"\n".join(lines[:k])
    op = rng.randrange(3)
    if op == 0:
        return head + b"\n", "ends after line %d" % k
    if op == 1:
        return head, "ends after line %d without its line end" % k
    cut = rng.randrange(len(lines[k]) + 1) if k < len(lines) else 0
    return head + b"\n" + lines[k][:cut], "ends in line %d at column %d" % (k + 1, cut)


def mut_pr_header(rng, data):
    """Header and title records: E-W markers, other bands and names."""
    lines = lines_of(data)
    heads = [k for k, l in enumerate(lines) if k + 1 < len(lines)
             and (k == 0 or (not lines[k - 1].strip() and k > 1 and is_pr_record(lines[k - 2])))]
    if not heads:
        return mut_lines(rng, data)
    k = rng.choice(heads)
    if rng.random() < 0.6:
        text = rng.choice([b"E-W", b"E-W r(E-W)", b"E-W mu(E-W)", b"E-W r(E-W) mu(E-W)",
                           b"r(E-W)", b"mu(E-W)", b"", b"x" * 60])
        lines[k] = lines[k][:44].ljust(44) + text
        return b"\n".join(lines), "header record %d: %r" % (k + 1, text)
    k += 1
    text = rng.choice([b"", b"   ", b"   NGC3115", b"   M31       " + b"x" * 100, b"\t", b"   \xff\xfe"])
    lines[k] = text
    return b"\n".join(lines), "title record %d: %r" % (k + 1, text)


BYTE_OPS = [mut_flip, mut_random, mut_truncate, mut_nul, mut_extend, mut_delete, mut_repeat]
OPS = {
    "fits": BYTE_OPS + [mut_card] * 6 + [mut_dims] * 2 + [mut_card_drop_dup] * 2,
    "region": BYTE_OPS + [mut_lines, mut_long_line, mut_crlf, mut_region_line]
              + [mut_circle] * 6,
    "profile": BYTE_OPS + [mut_lines, mut_long_line, mut_crlf, mut_profile_rows]
               + [mut_profile_field] * 6,
}
PR_OPS = (BYTE_OPS + [mut_lines, mut_long_line, mut_crlf, mut_pr_many, mut_pr_cut, mut_pr_header,
                      mut_pr_999, mut_pr_terminator] + [mut_pr_field] * 8)
OPS["pr"] = PR_OPS
OPS["pub"] = PR_OPS


def printable(text):
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) for c in text)


def mutate(rng, fmt, data):
    notes = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        data, note = rng.choice(OPS[fmt])(rng, data)
        notes.append(printable(note)[:200])
    return data, notes


# ---------------------------------------------------------------- cases

SMOOTH_ANSWERS = {1: "1\n700\n", 2: "2\n1.5\n", 3: "3\n2\n2\n1.5\n", 4: "4\n1 1\n"}
# Pixel size and exposure time, should the header not give them.
RINGSUM_ANSWERS = "1.0\n600\n"
MUTRACE_ANSWERS = ("y\n/NULL\np\nk\n2\nx\n-1 1.5\ny\n16 25\n.\n2\n-3\nc\n1\nTotal light\n"
                   "*\n0.6\nk\n3\nh\nhard.ps/PS\nk\n1\nq\n")
# MODE 0, one profile from SOURCE, then on the /NULL device (asked at every
# plot): limits, kinds with ellipticity, position angle and surface
# brightness, a listing, the R^(1/4) plot and a de Vaucouleurs fit over it,
# shift, symbol, star, cuts, the E-W plot (refused without E-W values: the
# /NULL answers are then unknown commands), a hardcopy.
MUFIT_ANSWERS = ("0\n1\n%s/NULL\nx\n0 10\n/NULL\ny\n25 15\n/NULL\n0\n/NULL\nk\n14\n/NULL\n"
                 "k\n24\n/NULL\ny\n-90 90\n/NULL\nt\nk\n7\n/NULL\nk\n3\n/NULL\nv\n\n1 2.5\n/NULL\n"
                 "t\nz\n0.5\nt\n.\n-2\n/NULL\n*\n0.6\n/NULL\n<\n1.1\n/NULL\n>\n2.2\n/NULL\nt\n"
                 "k\n8\n/NULL\nt\nk\n18\n/NULL\nh\nhard\n/NULL\nq\n")


def make_case(seeds, fmt, index, seed, plain=None):
    """One case: (files {name: bytes or None for a folder}, notes, runs), where
    a run is (name, argv, stdin).  With plain, the seed of that name unchanged."""
    rng = random.Random("%s:%s:%d" % (seed, fmt, index))
    names = sorted(seeds[fmt])
    seed_name = plain or names[index % len(names)]
    data = seeds[fmt][seed_name]
    gz = fmt == "fits" and seed_name == "gz"
    fz = fmt == "fits" and seed_name.startswith("fz")
    image = "img.fits.gz" if gz else "img.fits.fz" if fz else "img.fits"
    if fmt == "fits":
        files = {"r.reg": SMALL_REGION}
    elif fmt == "region":
        files = {"img.fits": seeds["fits"]["f32"]}
    else:
        files = {}
    notes = ["seed " + seed_name]
    if plain:
        notes.append("unchanged")
    elif index == 0:
        data = None
        notes.append("a folder in place of the file")
    elif index == 1:
        data = b""
        notes.append("empty file")
    elif gz and rng.random() < 0.3:
        data, more = mutate(rng, fmt, gzip.compress(data, mtime=0))
        notes += ["compressed, then"] + more
        gz = False
    else:
        data, more = mutate(rng, fmt, data)
        notes += more
    if gz and data:
        data = gzip.compress(data, mtime=0)
    if fmt == "fits":
        files[image] = data
        named = image + "[1]" if fz else image
        runs = [("smooth%d" % m, ["smooth", named, "out"], SMOOTH_ANSWERS[m]) for m in range(1, 5)]
        runs.append(("ringsum", ["ringsum", named, "yes", "2.0", "no", "batch", "r.reg"],
                     RINGSUM_ANSWERS))
    elif fmt == "region":
        files["r.reg"] = data
        runs = [("ringsum", ["ringsum", "img.fits", "yes", "2.0", "no", "batch", "r.reg"],
                 RINGSUM_ANSWERS),
                ("ringsum-centred", ["ringsum", "img.fits", "no", "0", "yes", "batch", "r.reg"],
                 RINGSUM_ANSWERS)]
    elif fmt == "profile":
        files["t.prf"] = data
        runs = [("mutrace", ["mutrace", "t.prf"], MUTRACE_ANSWERS)]
    elif fmt == "pr":
        files["t.pr"] = data
        runs = [("mufit", ["mufit"], MUFIT_ANSWERS % "t\n")]
    else:
        files["t.pub"] = data
        runs = [("mufit-" + obj.lower(), ["mufit"], MUFIT_ANSWERS % ("t.pub\n%s\ny\n" % obj))
                for obj in ("NGC3115", "M31")]
    return files, notes, runs


# ---------------------------------------------------------------- running

SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|"
                       r"ERROR: UndefinedBehaviorSanitizer|WARNING: AddressSanitizer|"
                       r"SUMMARY: \w+Sanitizer|hard rss limit")
ERROR_LINE_OUT = re.compile(r"^\s*Error:|#####\s*ERROR")
ERROR_LINE_ERR = re.compile(r"^(smooth|ringsum|mutrace|mufit): |\b(error|Error|ERROR|cannot|failed)\b")


def run_env(source):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["ASAN_OPTIONS"] = ":".join([
        "halt_on_error=1", "abort_on_error=0", "detect_leaks=1", "handle_abort=1",
        "allocator_may_return_null=0", "max_allocation_size_mb=%d" % MAX_ALLOC_MB,
        "hard_rss_limit_mb=%d" % MAX_RSS_MB, "disable_coredump=1", "symbolize=1"])
    env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1"
    env["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(
        source, "cmake", "lsan.supp")
    return env


def limit_child():
    resource.setrlimit(resource.RLIMIT_FSIZE, (MAX_FILE_BYTES, MAX_FILE_BYTES))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def write_files(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, name)
        if data is None:
            os.mkdir(path)
            with open(os.path.join(path, "inside"), "w") as f:
                f.write("a folder in place of the file\n")
        else:
            with open(path, "wb") as f:
                f.write(data)


def listing(folder):
    found = set()
    for root, dirs, names in os.walk(folder):
        for n in dirs + names:
            found.add(os.path.relpath(os.path.join(root, n), folder))
    return found


KEEP_BYTES = 1 << 20  # of each output stream: its first MiB and its last 64 KiB


class Capture:
    """The first and the last bytes of an output stream that may not stop."""

    def __init__(self):
        self.head = bytearray()
        self.tail = bytearray()
        self.dropped = 0

    def add(self, chunk):
        room = KEEP_BYTES - len(self.head)
        self.head += chunk[:room]
        self.tail += chunk[room:] if room > 0 else chunk
        if len(self.tail) > 65536:
            self.dropped += len(self.tail) - 65536
            del self.tail[:-65536]

    def text(self):
        cut = b"\n[... %d bytes left out ...]\n" % self.dropped if self.dropped else b""
        return (bytes(self.head) + cut + bytes(self.tail)).decode("latin-1")


def execute(bin_dir, argv, stdin_file, folder, env, timeout):
    """Runs one program in its own process group; returns (status, stdout,
    stderr, hung).  A run out of time gets SIGABRT first (the sanitizer then
    prints where it was), then the whole group SIGKILL."""
    cmd = [os.path.join(bin_dir, argv[0])] + argv[1:]
    with open(stdin_file, "rb") as stdin:
        p = subprocess.Popen(cmd, cwd=folder, env=env, stdin=stdin, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True, preexec_fn=limit_child)
    streams = {p.stdout: Capture(), p.stderr: Capture()}
    sel = selectors.DefaultSelector()
    for f in streams:
        os.set_blocking(f.fileno(), False)
        sel.register(f, selectors.EVENT_READ)
    hung = False
    deadline = time.monotonic() + timeout
    aborted_at = None
    try:
        while sel.get_map():
            now = time.monotonic()
            if aborted_at is None and now > deadline:
                hung = True
                aborted_at = now
                try:
                    os.kill(p.pid, signal.SIGABRT)
                except ProcessLookupError:
                    pass
            if aborted_at is not None and now > aborted_at + 5:
                break
            for key, _ in sel.select(timeout=0.5):
                chunk = os.read(key.fileobj.fileno(), 65536)
                if chunk:
                    streams[key.fileobj].add(chunk)
                else:
                    sel.unregister(key.fileobj)
    finally:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        sel.close()
        p.wait()
        p.stdout.close()
        p.stderr.close()
    return p.returncode, streams[p.stdout].text(), streams[p.stderr].text(), hung


# A failed run may keep what it measured when it says so: ringsum's aperture
# table holding the records measured before a circle off the image.
KEPT = re.compile(r"^ The aperture table \./(\S+) keeps the \d+ records? measured\.$", re.M)


def classify(status, out, err, hung, leftover):
    """(class, detail) of a run; class None when clean."""
    leftover = set(leftover) - set(KEPT.findall(out))
    if SANITIZER.search(err) and not hung:
        return "sanitizer", None
    if hung:
        return "hang", None
    if status < 0:
        return "crash", signal.Signals(-status).name
    if status == 0:
        lines = [l for l in out.splitlines() if ERROR_LINE_OUT.search(l)]
        lines += [l for l in err.splitlines() if ERROR_LINE_ERR.search(l)]
        if lines:
            return "exit0-error", lines[0].strip()
        return None, None
    if status != 1:
        return "status", "exit status %d" % status
    if leftover:
        return "leftover", ", ".join(sorted(leftover))
    return None, None


FRAME = re.compile(r"#\d+ 0x[0-9a-f]+ in (\S+)(?: \(.*?\))? (\S+?):(\d+)")


def our_frame(err, source, lines=True):
    """First stack frame in the package's own sources, as 'function file:line';
    without lines, the first in a program's own folder, as 'function file'."""
    for m in FRAME.finditer(err):
        path = m.group(2)
        if path.startswith(source + "/"):
            rel = os.path.relpath(path, source)
            if rel.startswith(("build", "tests/tools")) or (not lines and rel.startswith("lib/")):
                continue
            return "%s %s:%s" % (m.group(1), rel, m.group(3)) if lines else "%s %s" % (m.group(1), rel)
    # Else the first frame outside the sanitizer's own: a function or a library.
    for m in re.finditer(r"#\d+ 0x[0-9a-f]+ +(?:in (\S+)|\((\S+?)\+0x)", err):
        what = m.group(1) or os.path.basename(m.group(2))
        if not re.match(r"__interceptor_|__asan|__sanitizer|__ubsan|operator|malloc|realloc|calloc|"
                        r"free|__GI_|_IO_|new_do_write|__memmove|__libc|raise|abort", what):
            return what
    return "?"


def outer_calls(err, source):
    names = []
    for m in FRAME.finditer(err):
        rel = os.path.relpath(m.group(2), source) if m.group(2).startswith(source + "/") else ""
        if rel.split("/")[0] in PROGRAMS:
            name = re.sub(r"\(.*", "", m.group(1)).split("::")[-1]
            if name not in ("main", "run", "operator", "_M_invoke", "__invoke_impl"):
                names.append(name)
    return " > ".join(reversed(names[-2:])) or our_frame(err, source, lines=False)


def signature(cls, detail, prog, err, source):
    if cls == "sanitizer":
        ub = re.search(r"^(\S+?):(\d+):\d+: runtime error: (.*)$", err, re.M)
        if ub:
            path = os.path.relpath(ub.group(1), source) if ub.group(1).startswith("/") else ub.group(1)
            what = re.sub(r"[-+]?\d[\d.e+-]*|'[^']*'", "N", ub.group(3))
            return "UBSan %s:%s %s" % (path, ub.group(2), what)
        m = re.search(r"SUMMARY: (\w+Sanitizer): (\S+)", err)
        if m and "leaked" in err[m.start():].split("\n")[0]:
            kind = "leak"
        else:
            kind = m.group(2) if m else "report"
        return "%s %s at %s" % (m.group(1) if m else "Sanitizer", kind, our_frame(err, source))
    if cls == "hang":
        # Where a loop was caught varies from run to run: named by the two
        # outermost calls below the program's run().
        return "hang of %s in %s" % (prog, outer_calls(err, source))
    if cls == "crash":
        if detail == "SIGXFSZ":
            return "%s of %s: a file written beyond %d MiB" % (detail, prog, MAX_FILE_BYTES >> 20)
        return "%s of %s at %s" % (detail, prog, our_frame(err, source))
    if cls == "exit0-error":
        return "%s exit 0 after: %s" % (prog, re.sub(r"\d+", "N", detail)[:100])
    if cls == "leftover":
        return "%s leaves %s on failure" % (prog, re.sub(r"\d+", "N", detail.replace(".fits.gz", ".fits")))
    return "%s %s" % (prog, detail)


def attempt(args, files, argv, stdin, env, timeout):
    """One run in a fresh folder: (status, stdout, stderr, hung, leftover, seconds)."""
    work = tempfile.mkdtemp(prefix="fuzz-", dir=args.scratch)
    stdin_file = work + ".stdin"
    try:
        write_files(work, files)
        before = listing(work)
        with open(stdin_file, "w") as f:
            f.write(stdin)
        t0 = time.monotonic()
        status, out, err, hung = execute(args.bin, argv, stdin_file, work, env, timeout)
        seconds = time.monotonic() - t0
        leftover = (listing(work) - before) if status != 0 and not hung else set()
        return status, out, err, hung, leftover, seconds
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if os.path.exists(stdin_file):
            os.remove(stdin_file)


def keep_finding(args, keep, files, argv, stdin, env, out, err, report):
    os.makedirs(os.path.join(keep, "setup"))
    write_files(os.path.join(keep, "setup"), files)
    with open(os.path.join(keep, "cmd"), "w") as f:
        f.write(shlex.join(argv) + "\n")
    with open(os.path.join(keep, "stdin"), "w") as f:
        f.write(stdin)
    for part, text in (("stdout", out), ("stderr", err), ("finding", report)):
        with open(os.path.join(keep, part), "w", encoding="latin-1") as f:
            f.write(text)
    exports = "".join("export %s=%s\n" % (k, shlex.quote(env[k]))
                      for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"))
    with open(os.path.join(keep, "repro.sh"), "w") as f:
        f.write("#!/bin/sh\n# Runs the case again in a scratch copy of setup/.\n"
                "here=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                "bin=${BIN:-%s}\nunset DISPLAY\n%s"
                "work=$(mktemp -d) && cp -r \"$here/setup/.\" \"$work\" && cd \"$work\" "
                "&& echo \"in $work\" >&2 && \"$bin/%s\" %s < \"$here/stdin\"\n"
                % (args.bin, exports, argv[0], shlex.join(argv[1:])))
    os.chmod(os.path.join(keep, "repro.sh"), 0o755)


def run_case(args, fmt, index, seeds, plain=None):
    files, notes, runs = make_case(seeds, fmt, index, args.seed, plain)
    label = "seed-" + plain if plain else "%04d" % index
    env = run_env(SOURCE)
    results = []
    for name, argv, stdin in runs:
        status, out, err, hung, leftover, seconds = attempt(args, files, argv, stdin, env,
                                                            args.timeout)
        if hung:
            # A run only slow on a busy machine gets a second, longer chance.
            status, out, err, hung, leftover, seconds = attempt(args, files, argv, stdin, env,
                                                                2 * args.timeout)
        cls, detail = classify(status, out, err, hung, leftover)
        sig = signature(cls, detail, argv[0], err, SOURCE) if cls else None
        if cls:
            report = ("class: %s\nsignature: %s\nstatus: %s\nseconds: %.1f\nmutations: %s\n"
                      % (cls, sig, "timeout" if hung else status, seconds, "; ".join(notes)))
            if hung:
                report += "caught in: %s\n" % our_frame(err, SOURCE)
            keep_finding(args, os.path.join(args.out, fmt, "%s-%s" % (label, name)), files, argv,
                         stdin, env, out, err, report)
        results.append((name, cls, sig, seconds, status))
    return fmt, label, notes, results


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", required=True, help="the sanitizer build's bin folder")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--cases", type=int, default=200, help="cases per format")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--timeout", type=float, default=20.0, help="seconds per run")
    ap.add_argument("--formats", default=",".join(FORMATS))
    ap.add_argument("--out", help="folder of the findings (default: BIN/../fuzz)")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)
    args.out = os.path.abspath(args.out or os.path.join(args.bin, "..", "fuzz"))
    formats = [f for f in args.formats.split(",") if f]
    for f in formats:
        if f not in FORMATS:
            ap.error("unknown format " + f)

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    args.scratch = tempfile.mkdtemp(prefix="scratch-", dir=args.out)
    env = run_env(SOURCE)
    seeds = make_seeds(args.bin, os.path.join(args.out, "seeds"), env)

    print("fuzz: seed %d, %d cases per format, %d jobs, %.0f s per run; findings in %s"
          % (args.seed, args.cases, args.jobs, args.timeout, args.out), flush=True)
    t0 = time.monotonic()
    done = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        # The seeds themselves must run to a normal end, or the cases would
        # test nothing but the first failure.
        plain = [pool.submit(run_case, args, fmt, -1, seeds, name)
                 for fmt in formats for name in sorted(seeds[fmt])]
        bad = [(fmt, label, r) for fmt, label, _, results in (f.result() for f in plain)
               for r in results if r[1] or r[4] != 0]
        for fmt, label, r in bad:
            print("fuzz: the unchanged seed %s of %s does not run clean in %s: %s"
                  % (label, fmt, r[0], r[2] or "exit status %s" % r[4]))
        if bad:
            return 2
        futures = [pool.submit(run_case, args, fmt, i, seeds)
                   for i in range(args.cases) for fmt in formats]
        for n, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            done.append(fut.result())
            if n % 50 == 0 or n == len(futures):
                print("  %d/%d cases, %.0f s" % (n, len(futures), time.monotonic() - t0), flush=True)
    shutil.rmtree(args.scratch, ignore_errors=True)

    classes = ["crash", "sanitizer", "hang", "exit0-error", "status", "leftover"]
    print()
    print("Runs by exit status; cases without any finding (clean); runs by finding.")
    print("%-8s %6s %6s %6s %6s %6s %s" % ("format", "cases", "runs", "exit 0", "exit 1", "clean",
                                           " ".join("%11s" % c for c in classes)))
    distinct = {}
    total = 0
    for fmt in formats:
        mine = [d for d in done if d[0] == fmt]
        runs = [r for d in mine for r in d[3]]
        clean = sum(1 for d in mine if all(r[1] is None for r in d[3]))
        counts = {c: sum(1 for r in runs if r[1] == c) for c in classes}
        total += sum(counts.values())
        ended = [sum(1 for r in runs if r[4] == k) for k in (0, 1)]
        print("%-8s %6d %6d %6d %6d %6d %s" % (fmt, len(mine), len(runs), ended[0], ended[1], clean,
                                               " ".join("%11d" % counts[c] for c in classes)))
        for _, label, notes, results in sorted(mine, key=lambda d: d[1]):
            for name, cls, sig, _, _ in results:
                if cls:
                    d = distinct.setdefault((cls, sig), [0, os.path.join(fmt, "%s-%s" % (label, name)),
                                                         "; ".join(notes)])
                    d[0] += 1
    print()
    if distinct:
        print("%d distinct findings (class, count, first reproducer under %s, signature):"
              % (len(distinct), args.out))
        for (cls, sig), (count, where, notes) in sorted(distinct.items()):
            print("  %-11s %4d  %-26s %s\n%46s(%s)" % (cls, count, where, sig, "", notes))
    else:
        print("no findings")
    print("%.0f s" % (time.monotonic() - t0))
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
