#!/usr/bin/env python3
"""The primary data unit of FITS files, for checks of end-to-end cases.

    fitsdata.py same A B     the data units of A and B are the same bytes
                             (headers may differ); exit 1 with the first
                             differing pixel otherwise
    fitsdata.py range A      the least and greatest defined value of a
                             32-bit real image, and how many are NaN
    fitsdata.py single A     A holds one plain image and nothing after it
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
    elif what == "single":
        single(paths[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
