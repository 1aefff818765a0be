#!/usr/bin/python3
"""The median filters of smooth on images holding NaN, against numpy's
nanmedian.

Each image is written with fitsmake and filtered by the real smooth: mode 4
with every pair of half widths 1..4, and mode 3 with every median box size
1..4.  Every window gets the median of its numbers (the values other than
NaN; the margin value is one of them): the middle one of an odd count, the
mean of the two middle ones of an even count, NaN for none.  The expected
image is numpy's nanmedian of each window of the padded image, in 64 bits and
rounded once to 32 bits; for mode 3 it is the reduction smoothing of
reference.py with that median as its median step.  The images hold scattered
NaNs, runs of NaN along rows and columns, blocks of NaN as large as a window,
NaNs on the edges, ties, infinities, and negative zeros; they are of even
and odd sizes, a few pixels to over 256 pixels wide.  A zero median of either
sign matches a zero, where the sign is not defined.

    median_numbers.py --bin BIN --work DIR

Needs numpy for /usr/bin/python3 (Debian package python3-numpy).
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import warnings

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
import reference  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import clock  # noqa: E402


def window_medians(values, marv, iw, jw):
    """nanmedian of the (2iw+1) x (2jw+1) window about every pixel of the
    image (rows of NumPy's first axis), padded with the margin value."""
    ny, nx = values.shape
    p = np.full((ny + 2 * jw, nx + 2 * iw), marv, dtype=np.float64)
    p[jw:jw + ny, iw:iw + nx] = values
    windows = sliding_window_view(p, (2 * jw + 1, 2 * iw + 1)).reshape(ny, nx, -1)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # windows of NaN only
        return np.nanmedian(windows, axis=2).astype(np.float32)


def numpy_median(img, marv, iw, jw):
    """reference.py's median step, by window_medians."""
    values = np.array(img.v, dtype=np.float32).reshape(img.ny, img.nx)
    out = window_medians(values, marv, iw, jw)
    return reference.Image(img.nx, img.ny, [float(v) for v in out.ravel()])


def make_image(rng, nx, ny, iw, jw, kind):
    """A test image of float32 values with NaNs in every arrangement."""
    if kind == "ties":
        a = rng.choice(np.array([-3.0, -0.0, 0.0, 0.0, 1.0, 2.5, 2.5, 7.0], dtype=np.float32), size=(ny, nx))
    else:
        a = rng.uniform(-1000.0, 1000.0, size=(ny, nx)).astype(np.float32)
    nan = np.float32("nan")
    a[rng.random((ny, nx)) < 0.04] = nan                                   # scattered
    for _ in range(3):                                                      # runs along rows
        j, i = rng.integers(ny), rng.integers(nx)
        a[j, i:i + rng.integers(2, max(3, nx))] = nan
    for _ in range(2):                                                      # runs along columns
        j, i = rng.integers(ny), rng.integers(nx)
        a[j:j + rng.integers(2, max(3, ny)), i] = nan
    h, w = 2 * jw + 2, 2 * iw + 2                                           # windows of NaN only
    if ny > h + 8 and nx > w + 8:
        j, i = rng.integers(4, ny - h - 4), rng.integers(4, nx - w - 4)
        a[j:j + h, i:i + w] = nan
    a[0, 0] = a[ny - 1, rng.integers(nx)] = a[rng.integers(ny), nx - 1] = nan  # on the edges
    if kind == "infinities" and nx > 24 and ny > 24:
        # Anywhere, the frame included: the margin value leaves infinities out
        # as it leaves NaN out.
        for v in (np.inf, -np.inf, np.inf):
            a[rng.integers(ny), rng.integers(nx)] = v
        # Among a few numbers: windows of +inf and -inf alone have no mean.
        j, i = rng.integers(11, ny - 13), rng.integers(11, nx - 13)
        a[j:j + 3, i:i + 3] = nan
        a[j + 1, i + 1], a[j, i] = np.inf, -np.inf
    return a


def run_smooth(bindir, work, values, answers):
    """The image written with fitsmake and smoothed by smooth; the output
    pixels as a float32 array."""
    ny, nx = values.shape
    np.savetxt(os.path.join(work, "pixels.txt"), values, fmt="%.9g")
    subprocess.run([os.path.join(bindir, "fitsmake"), "in.fits", str(nx), str(ny), "--pixels", "pixels.txt"],
                   cwd=work, check=True)
    if os.path.exists(os.path.join(work, "out.fits")):
        os.remove(os.path.join(work, "out.fits"))
    subprocess.run([os.path.join(bindir, "smooth"), "in.fits", "out"], cwd=work, input=answers.encode(),
                   stdout=subprocess.DEVNULL, check=True)
    onx, ony, got, _ = reference.read_fits(os.path.join(work, "out.fits"))
    if (onx, ony) != (nx, ny):
        raise SystemExit("output of %d x %d, want %d x %d" % (onx, ony, nx, ny))
    return np.array(got, dtype=np.float32).reshape(ny, nx)


def differences(want, got):
    """Pixels (i, j), from 1, that differ: NaN against NaN and a zero
    against a zero of either sign agree, every other value bit for bit."""
    same = (want == got) | (np.isnan(want) & np.isnan(got))
    same &= (want.view(np.uint32) == got.view(np.uint32)) | (want == 0)
    return [(i + 1, j + 1, want[j, i], got[j, i]) for j, i in zip(*np.nonzero(~same))]


def bin_and_work():
    """The arguments --bin (the build's bin folder, made absolute; its
    programs with a walking clock when TAMBOR_CLOCK_WALK asks for it, see
    tests/e2e/clock.py) and --work (a folder made anew, empty)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    args.bin = str(clock.programs(args.bin, args.work))
    return args


def main():
    args = bin_and_work()
    rng = np.random.default_rng(20240620)
    sizes = [(37, 23), (40, 24), (9, 6), (300, 13), (64, 47), (513, 11), (8, 3), (33, 30)]
    kinds = ["continuous", "ties", "infinities"]
    failures = 0

    def check(what, want, got):
        nonlocal failures
        bad = differences(want, got)
        if bad:
            failures += 1
            print("%s: %d pixels differ" % (what, len(bad)))
            for i, j, w, g in bad[:5]:
                print("  pixel (%d, %d): want %.9g, got %.9g" % (i, j, w, g))

    case = 0
    for iw in range(1, 5):
        for jw in range(1, 5):
            for _ in range(2):
                nx, ny = sizes[case % len(sizes)]
                kind = kinds[case % len(kinds)]
                case += 1
                values = make_image(rng, nx, ny, iw, jw, kind)
                got = run_smooth(args.bin, args.work, values, "4\n%d %d\n" % (iw, jw))
                img = reference.Image(nx, ny, [float(v) for v in values.ravel()])
                marv, _ = reference.margin_value(img, (nx + 8) * (ny + 8))
                check("mode 4, half widths %d %d, %s %d x %d" % (iw, jw, kind, nx, ny),
                      window_medians(values, marv, iw, jw), got)

    # The median step of mode 3 on the reduced image (factor 2); the rest of
    # the reduction smoothing as reference.py has it.
    reference.median = numpy_median
    for box in range(1, 5):
        nx, ny = (60, 46) if box % 2 else (66, 51)
        values = make_image(rng, nx, ny, 2 * box, 2 * box, "continuous" if box < 3 else "ties")
        sigma = 0.5 * box
        got = run_smooth(args.bin, args.work, values, "3\n2\n%d\n%g\n" % (box, sigma))
        img = reference.Image(nx, ny, [float(v) for v in values.ravel()])
        want = reference.reduction(img, 2, box, reference.f32(sigma))
        check("mode 3, factor 2, box %d, sigma %g, %d x %d" % (box, sigma, nx, ny),
              np.array(want.v, dtype=np.float32).reshape(ny, nx), got)

    print("%d of %d images differ" % (failures, case + 4))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
