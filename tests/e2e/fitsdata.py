#!/usr/bin/env python3
"""The primary data unit of FITS files, for checks of end-to-end cases.

    fitsdata.py same A B     the data units of A and B are the same bytes
                             (headers may differ); exit 1 with the first
                             differing pixel otherwise
    fitsdata.py range A      the least and greatest defined value of a
                             32-bit real image, and how many are NaN
    fitsdata.py single A     A holds one plain image and nothing after it
    fitsdata.py sums A       every header and data unit of A carrying CHECKSUM
                             and DATASUM verifies (ones' complement sums of
                             32-bit words); prints per unit "verified" or
                             "none", exit 1 on a sum that does not hold
    fitsdata.py masked A B C C is a copy of the 32-bit real image A whose
                             pixels are NaN (every bit set) where those of
                             the image B of the same size are NaN
"""
import math
import struct
import sys


def data_unit(path):
    """The primary header's cards and the bytes after it, up to the declared size."""
    raw = open(path, "rb").read()
    cards = []
    for at in range(0, len(raw), 80):
        card = raw[at:at + 80].decode("ascii", "replace")
        cards.append(card)
        if card.startswith("END") and card[3:].strip() == "":
            start = (at // 2880 + 1) * 2880
            break
    else:
        sys.exit(f"{path}: no END card")
    keys = {c[:8].strip(): c[10:].split("/")[0].strip() for c in cards}
    size = abs(int(keys["BITPIX"])) // 8
    for k in range(1, int(keys["NAXIS"]) + 1):
        size *= int(keys[f"NAXIS{k}"])
    return int(keys["BITPIX"]), start, raw[start:start + size]


def single(path):
    """Exit 1 unless the file is a primary image and nothing follows its data unit."""
    raw = open(path, "rb").read()
    _, start, data = data_unit(path)
    first = raw[:80].decode("ascii", "replace")
    end = start + len(data)
    if not first.startswith("SIMPLE  =                    T") or len(raw) - end >= 2880:
        sys.exit(f"{path}: not one plain image ({first[:30]!r}, {len(raw) - end} bytes after its data)")


def ones_complement_sum(data, total=0):
    """The 32-bit ones' complement sum of big-endian words, added to total."""
    for (word,) in struct.iter_unpack(">I", data):
        total += word
    while total >> 32:
        total = (total & 0xFFFFFFFF) + (total >> 32)
    return total


def sums(path):
    """Verify the CHECKSUM and DATASUM of every header and data unit."""
    raw = open(path, "rb").read()
    at, unit = 0, 1
    while at < len(raw):
        cards, end = {}, None
        for k in range(at, len(raw), 80):
            card = raw[k:k + 80].decode("ascii", "replace")
            if card.startswith("END") and card[3:].strip() == "":
                end = (k // 2880 + 1) * 2880
                break
            cards.setdefault(card[:8].strip(), card[10:].split("/")[0].strip())
        if end is None:
            sys.exit(f"{path}: unit {unit} has no END card")
        size = abs(int(cards["BITPIX"])) // 8 if int(cards["NAXIS"]) > 0 else 0
        for k in range(1, int(cards["NAXIS"]) + 1):
            size *= int(cards[f"NAXIS{k}"])
        size = (size + int(cards.get("PCOUNT", 0))) * int(cards.get("GCOUNT", 1))
        stop = end + (size + 2879) // 2880 * 2880
        data = ones_complement_sum(raw[end:stop])
        if "CHECKSUM" in cards or "DATASUM" in cards:
            if int(cards.get("DATASUM", "'-1'").strip("' ")) != data:
                sys.exit(f"{path}: unit {unit}: DATASUM does not hold ({data} computed)")
            if ones_complement_sum(raw[at:end], data) != 0xFFFFFFFF:
                sys.exit(f"{path}: unit {unit}: CHECKSUM does not hold")
            print(f"unit {unit}: verified")
        else:
            print(f"unit {unit}: none")
        at, unit = stop, unit + 1


def main():
    what, paths = sys.argv[1], sys.argv[2:]
    if what == "same":
        (ba, _, a), (bb, _, b) = data_unit(paths[0]), data_unit(paths[1])
        if ba != bb or a != b:
            at = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
            sys.exit(f"{paths[0]} and {paths[1]}: BITPIX {ba} and {bb}, {len(a)} and {len(b)} "
                     f"bytes of data, first difference at byte {at}")
    elif what == "range":
        bitpix, _, data = data_unit(paths[0])
        assert bitpix == -32, "a 32-bit real image"
        values = struct.unpack(f">{len(data) // 4}f", data)
        defined = [v for v in values if not math.isnan(v)]
        print(f"{min(defined):.9g} {max(defined):.9g} {len(values) - len(defined)}")
    elif what == "masked":
        raw = bytearray(open(paths[0], "rb").read())
        (ba, start, a), (bb, _, b) = data_unit(paths[0]), data_unit(paths[1])
        assert ba == bb == -32 and len(a) == len(b), "two 32-bit real images of one size"
        for k in range(0, len(b), 4):
            if math.isnan(struct.unpack(">f", b[k:k + 4])[0]):
                raw[start + k:start + k + 4] = b"\xff\xff\xff\xff"
        open(paths[2], "wb").write(raw)
    elif what == "single":
        single(paths[0])
    elif what == "sums":
        sums(paths[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
