"""Compares the statistics and levels that ringsum printed for clean.fits and
masked.fits with the 3-sigma, two-pass clipped statistics of the numbers of
the sky box, columns and rows 256/8 to 256/3, computed here from the pixels
(fitsdump), with 64-bit sums and 32-bit means and deviations."""
import math
import re
import sys

import numpy as np

BOX = slice(256 // 8 - 1, 256 // 3)  # 32..85, from 1


def pixels(dump):
    rows = [line.split(":", 1)[1].split() for line in open(dump) if line.startswith("row ")]
    return np.array([[float(v) for v in row] for row in rows])  # [row j - 1, column i - 1]


def clipped(box):
    values = box[np.isfinite(box)]
    mean = np.float32(values.mean())
    sigma = np.float32(values.std(ddof=1))
    for _ in range(2):
        kept = values[np.abs(values - float(mean)) <= 3.0 * float(sigma)]
        vmax, vmin = kept.max(), kept.min()
        mean = np.float32(kept.mean())
        sigma = np.float32(kept.std(ddof=1))
    return float(vmax), float(vmin), float(mean), float(sigma)


def printed(out):
    text = open(out).read()
    stats = re.search(r"max\.=(.{12})  min\.=(.{12})  mean=(.{12})  S\.D\.=(.{12})", text)
    levels = re.search(r" z1=\s*(\S+)\s+z2=\s*(\S+)", text)
    if not stats or not levels:
        sys.exit(f"{out}: no statistics or levels line")
    try:
        return [float(v) for v in stats.groups()], [float(v) for v in levels.groups()]
    except ValueError:
        sys.exit(f"{out}: a printed figure is not a number: {stats.group(0)} /{levels.group(0)}")


results = {}
for name in ("clean", "masked"):
    box = pixels(f"{name}.dump")[BOX, BOX]
    want = clipped(box)
    stats, levels = printed(f"{name}.out")
    if not all(math.isfinite(v) for v in stats + levels):
        sys.exit(f"{name}: a printed figure is not a number: {stats} {levels}")
    for label, got, w in zip(("max", "min", "mean", "S.D."), stats, want):
        if abs(got - w) > 0.0006:
            sys.exit(f"{name}: {label} printed {got}, the numbers of the box give {w:.4f}")
    mean, sigma = want[2], want[3]
    for label, got, w in (("z1", levels[0], mean - sigma), ("z2", levels[1], mean + 5 * sigma)):
        if abs(got - w) > 1e-4 * abs(w):
            sys.exit(f"{name}: {label} printed {got}, the numbers of the box give {w:.6f}")
    results[name] = stats
if results["clean"] == results["masked"]:
    sys.exit("the pixels left out made no difference")
