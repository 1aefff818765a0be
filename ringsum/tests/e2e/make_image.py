#!/usr/bin/env python3
"""Writes the test image of the ringsum cases: a 60 x 50 sky plane with two
Gaussian stars, 32-bit float pixels, and the header keywords given.

    make_image.py NAME [KEY=VALUE ...]     (VALUE as fitsmake --key takes it)

Without keywords the header holds OBJECT, CDELT1 (1 arcsec per pixel, in
degrees) and EXPTIME 600; a KEY=VALUE replaces or adds one, KEY= drops it.
"""
import math
import os
import subprocess
import sys

NX, NY = 60, 50
# x, y, amplitude, sigma (pixels)
STARS = [(20.3, 25.6, 500.0, 1.5), (42.0, 15.0, 300.0, 1.2)]


def pixel(i, j):
    v = 100.0 + 0.2 * i - 0.1 * j
    for x0, y0, amp, sigma in STARS:
        v += amp * math.exp(-((i - x0) ** 2 + (j - y0) ** 2) / (2 * sigma * sigma))
    return v


def main():
    name = sys.argv[1]
    keys = {"OBJECT": "'M 51 test'", "CDELT1": "-0.000277778", "EXPTIME": "600.0"}
    for kv in sys.argv[2:]:
        k, _, v = kv.partition("=")
        if v:
            keys[k] = v
        else:
            keys.pop(k, None)
    pixfile = name + ".pixels"
    with open(pixfile, "w") as f:
        for j in range(1, NY + 1):
            f.write(" ".join("%.4f" % pixel(i, j) for i in range(1, NX + 1)) + "\n")
    args = ["fitsmake", name, str(NX), str(NY), "--pixels", pixfile]
    for k, v in keys.items():
        args += ["--key", f"{k}={v}"]
    subprocess.run(args, check=True)
    os.remove(pixfile)


if __name__ == "__main__":
    main()
