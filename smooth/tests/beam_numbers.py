#!/usr/bin/python3
"""The Gaussian beams of smooth on images holding undefined (NaN) and infinite
pixels, against a numpy reference.

Each image is written with fitsmake and smoothed by the real smooth: mode 1
at several intensity thresholds, mode 2 at several sigmas, and mode 3 (the
reduction smoothing, whose last step is the Gaussian beam) at several factors
and sigmas.  A weight or footprint entry of 0 takes no part in any sum: an
undefined or infinite pixel reaches only the pixels whose chosen beam gives it
a weight of 1 or more.  In mode 1 a footprint sum that holds a NaN (or +inf)
is NaN, below no threshold, so the next narrower beam is tried, down to the
pixel itself; -inf makes the sum -inf and is carried by the chosen beam.

The reference works on whole arrays in numpy with the filters' arithmetic:
each product of a weight and a pixel exact, the running sum rounded to 32 bits
after every addition (in the order dy outer, dx inner), the mean the 32-bit
quotient by the weight sum.  The weight patterns, the margin value and the
steps of mode 3 other than the Gaussian are those of reference.py (the median
step, where there is one, numpy's nanmedian of median_numbers.py).  The NaN
positions must agree exactly and every other value bit for bit (the sign of
infinities and of zeros included).

The images hold lone NaN pixels, a run of NaN along a row, NaNs on the edges,
a +inf pixel and a -inf pixel, a bright blob so that mode 1 chooses every
beam, and are of several sizes, the small ones without a margin value.

    beam_numbers.py --bin BIN --work DIR

Needs numpy for /usr/bin/python3 (Debian package python3-numpy).
"""
import os
import sys

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "e2e"))
sys.path.insert(0, here)
import reference  # noqa: E402
import median_numbers  # noqa: E402


def padded(values, marv):
    """The image in the middle of a border of four margin values (rows are
    numpy's first axis)."""
    ny, nx = values.shape
    p = np.full((ny + 8, nx + 8), np.float32(marv), dtype=np.float32)
    p[4:4 + ny, 4:4 + nx] = values
    return p


def beam_sums(p, ny, nx, weights, half):
    """The 32-bit running sum over the offsets dy = -half..half (outer), dx
    (inner) of weight times padded value, offsets of weight 0 left out; each
    product exact in 64 bits, each addition rounded to 32 bits."""
    acc = np.zeros((ny, nx), dtype=np.float32)
    with np.errstate(invalid="ignore"):
        for dy in range(-half, half + 1):
            for dx in range(-half, half + 1):
                w = weights[dx, dy]
                if w == 0:
                    continue
                window = p[4 + dy:4 + dy + ny, 4 + dx:4 + dx + nx].astype(np.float64)
                acc = (acc.astype(np.float64) + float(w) * window).astype(np.float32)
    return acc


def gauss_mean(values, marv, w, half, wsum):
    ny, nx = values.shape
    return beam_sums(padded(values, marv), ny, nx, w, half) / np.float32(wsum)


def mode1(values, marv, thresh):
    """The beam chosen by intensity: the widest of the sigma 0.5 k beams whose
    footprint sum (a plain sum of the values where the weight is 1 or more)
    lies below the threshold, else the pixel itself (weight 5)."""
    ny, nx = values.shape
    p = padded(values, marv)
    identity = {(dx, dy): 0 for dx in range(-4, 5) for dy in range(-4, 5)}
    identity[0, 0] = 5
    beams = [(identity, 5)]
    for k in range(1, 5):
        w, _, wsum = reference.pattern(reference.f32(0.5 * k))
        beams.append((w, wsum))
    chosen = np.zeros((ny, nx), dtype=np.int8)
    for k in range(1, 5):  # the widest one whose sum is below wins
        mask = {key: (1 if v >= 1 else 0) for key, v in beams[k][0].items()}
        foot = beam_sums(p, ny, nx, mask, 4)
        with np.errstate(invalid="ignore"):
            chosen[np.float32(thresh) > foot] = k
    out = np.empty((ny, nx), dtype=np.float32)
    for k, (w, wsum) in enumerate(beams):
        mean = beam_sums(p, ny, nx, w, 4) / np.float32(wsum)
        out[chosen == k] = mean[chosen == k]
    return out


def mode2(values, marv, sigma):
    w, hw, wsum = reference.pattern(min(max(reference.f32(sigma), reference.f32(0.4)), 2.0))
    return gauss_mean(values, marv, w, hw, wsum)


def fltr2d_image(img, marv, w, hw, wsum):
    """reference.py's fltr2d, by gauss_mean."""
    values = np.array(img.v, dtype=np.float32).reshape(img.ny, img.nx)
    out = gauss_mean(values, marv, w, hw, wsum)
    return reference.Image(img.nx, img.ny, [float(v) for v in out.ravel()])


def differences(want, got):
    """Pixels (i, j), from 1, that differ: a NaN agrees with a NaN (of any
    sign and payload), every other value must agree bit for bit."""
    same = (want.view(np.uint32) == got.view(np.uint32)) | (np.isnan(want) & np.isnan(got))
    return [(i + 1, j + 1, want[j, i], got[j, i]) for j, i in zip(*np.nonzero(~same))]


def make_image(rng, nx, ny, kind):
    """Sky values about 100, a bright blob, and the undefined and infinite
    pixels."""
    a = rng.uniform(60.0, 140.0, size=(ny, nx))
    if kind == "negative":
        a -= 130.0
    y, x = np.mgrid[0:ny, 0:nx]
    a += 5000.0 * np.exp(-((x - 0.6 * nx) ** 2 + (y - 0.4 * ny) ** 2) / (2.0 * (0.08 * nx + 1.0) ** 2))
    a = a.astype(np.float32)
    nan = np.float32("nan")
    for _ in range(max(1, nx * ny // 150)):  # lone pixels
        a[rng.integers(ny), rng.integers(nx)] = nan
    j, i = rng.integers(ny), rng.integers(nx // 2)  # a run along a row
    a[j, i:i + rng.integers(3, max(4, nx // 2))] = nan
    a[0, rng.integers(nx)] = a[rng.integers(ny), nx - 1] = nan  # on the edges
    if nx > 12 and ny > 12:
        a[rng.integers(5, ny - 5), rng.integers(5, nx - 5)] = np.inf
        if kind != "plus":
            a[rng.integers(5, ny - 5), rng.integers(5, nx - 5)] = -np.inf
    return a


def main():
    args = median_numbers.bin_and_work()
    rng = np.random.default_rng(20261215)
    reference.fltr2d = fltr2d_image
    reference.median = median_numbers.numpy_median
    failures = cases = 0

    def check(what, want, got, undefined=True):
        nonlocal failures, cases
        cases += 1
        if undefined and not np.isnan(want).any():
            failures += 1
            print("%s: no undefined pixel in the reference" % what)
        bad = differences(want, got)
        if bad:
            failures += 1
            print("%s: %d pixels differ (%d NaN wanted, %d got)" % (what, len(bad), np.isnan(want).sum(),
                                                                    np.isnan(got).sum()))
            for i, j, w, g in bad[:5]:
                print("  pixel (%d, %d): want %.9g, got %.9g" % (i, j, w, g))

    def margin(values):
        ny, nx = values.shape
        img = reference.Image(nx, ny, [float(v) for v in values.ravel()])
        return reference.margin_value(img, (nx + 8) * (ny + 8))[0]

    sizes = [(64, 48), (37, 23), (130, 41), (20, 20), (9, 6), (71, 70)]
    kinds = ["sky", "plus", "negative"]
    n = 0
    # Mode 1 at each threshold, mode 2 at each sigma, two images each.
    for mode, what, answers, want, pars in (
            (1, "threshold", "1\n%.9g\n", mode1, (1.0, -50.0, 700.0, 1600.0, 5000.0, 9000.0, 60000.0, 1e9)),
            (2, "sigma", "2\n%g\n", mode2, (0.3, 0.5, 0.75, 1.0, 1.5, 2.0))):
        for par in pars:
            for _ in range(2):
                nx, ny = sizes[n % len(sizes)]
                kind = kinds[n % len(kinds)]
                n += 1
                values = make_image(rng, nx, ny, kind)
                got = median_numbers.run_smooth(args.bin, args.work, values, answers % par)
                check("mode %d, %s %g, %s %d x %d" % (mode, what, par, kind, nx, ny),
                      want(values, margin(values), par), got)

    for k, box, sigma, (nx, ny) in ((2, 0, 1.0, (20, 20)), (2, 0, 0.5, (64, 48)), (3, 0, 2.0, (70, 61)),
                                    (2, 1, 1.5, (66, 51)), (4, 1, 1.0, (130, 90)), (2, 2, 2.0, (60, 46))):
        values = make_image(rng, nx, ny, kinds[n % len(kinds)])
        n += 1
        got = median_numbers.run_smooth(args.bin, args.work, values, "3\n%d\n%d\n%g\n" % (k, box, sigma))
        img = reference.Image(nx, ny, [float(v) for v in values.ravel()])
        want = reference.reduction(img, k, box, reference.f32(sigma))
        # The median step (box above 0) gives windows with numbers a number.
        check("mode 3, factor %d, box %d, sigma %g, %d x %d" % (k, box, sigma, nx, ny),
              np.array(want.v, dtype=np.float32).reshape(ny, nx), got, box == 0)

    print("%d of %d images differ" % (failures, cases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
