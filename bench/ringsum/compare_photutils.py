#!/usr/bin/env python3
"""Measures the apertures of a ringsum aperture table again with photutils and
compares the net counts.

    compare_photutils.py FIELD.fits FIELD.fits.ap RINGSUM_SECONDS_PER_OBJECT

For every record flagged "Ok " the aperture is the table's: centred on the
pixel nearest to the measured position, radius = diameter / pixel size / 2,
the background annulus from that radius to the margin factor times it.  A
least-squares plane is fitted to the annulus pixels (those whose centre lies
in the annulus) and subtracted, and the aperture sum is taken with photutils'
CircularAperture, method "subpixel", 5 x 5 sub-pixels.  Prints the CPU time
per object, its ratio to ringsum's, and the largest relative difference of
the net counts over the apertures of at least 3 pixels radius.

Both sample the same sub-pixel centres.  The net counts differ where a
sub-pixel centre lies on the circle in exact arithmetic (whole and half-pixel
radii make many): ringsum decides it in 32-bit reals and counts a distance
equal to the radius, photutils decides it in 64-bit reals and does not.
"""
import sys
import time

import numpy as np
from astropy.io import fits
from photutils.aperture import CircularAperture


def records(path):
    """(object, x, y, peak, diameter, margin, count rate) of the Ok records."""
    out = []
    with open(path) as f:
        for line in f:
            if line.startswith(" Obj") or len(line.rstrip("\n")) < 64:
                continue
            if line[61:64] != "Ok ":
                continue
            out.append((int(line[0:4]), float(line[4:11]), float(line[11:18]), float(line[18:27]),
                        float(line[27:32]), float(line[40:44]), float(line[44:59])))
    return out


def nint(v):
    return int(np.floor(v + 0.5)) if v >= 0 else -int(np.floor(-v + 0.5))


def centre(data, x, y, peak):
    """The integration centre: NINT of the printed position; where the
    printed position is too close to a half to tell, the candidate pixel
    whose value matches the printed peak."""
    cands_x = {nint(x)} | ({int(np.floor(x)), int(np.ceil(x))} if abs(x - np.floor(x) - 0.5) < 0.006 else set())
    cands_y = {nint(y)} | ({int(np.floor(y)), int(np.ceil(y))} if abs(y - np.floor(y) - 0.5) < 0.006 else set())
    best = min(((abs(float(data[j - 1, i - 1]) - peak), i, j) for i in cands_x for j in cands_y))
    return best[1], best[2]


def net_counts(data, ic, jc, r, outer):
    """Aperture sum minus the plane fitted over the annulus r < rho <= outer."""
    ny, nx = data.shape
    reach = int(outer) + 2
    i1, i2 = max(ic - reach, 1), min(ic + reach, nx)
    j1, j2 = max(jc - reach, 1), min(jc + reach, ny)
    cut = data[j1 - 1:j2, i1 - 1:i2].astype(np.float64)
    dx = (np.arange(i1, i2 + 1) - ic).astype(np.float32)[np.newaxis, :]
    dy = (np.arange(j1, j2 + 1) - jc).astype(np.float32)[:, np.newaxis]
    rho = np.sqrt(dx * dx + dy * dy)
    ring = (rho > r) & (rho <= outer)
    gx = np.broadcast_to(dx, rho.shape)[ring].astype(np.float64)
    gy = np.broadcast_to(dy, rho.shape)[ring].astype(np.float64)
    design = np.column_stack([np.ones_like(gx), gx, gy])
    coef, *_ = np.linalg.lstsq(design, cut[ring], rcond=None)
    plane = coef[0] + coef[1] * dx.astype(np.float64) + coef[2] * dy.astype(np.float64)
    aperture = CircularAperture((ic - i1, jc - j1), r=float(r))
    total, _ = aperture.do_photometry(cut - plane, method="subpixel", subpixels=5)
    return float(total[0])


def main():
    image, table, ringsum_per_object = sys.argv[1], sys.argv[2], float(sys.argv[3])
    with fits.open(image) as hdul:
        data = np.asarray(hdul[0].data, dtype=np.float32)
        header = hdul[0].header
    # The pixel size and exposure time as ringsum settles them, in 32 bits.
    pix = np.float32(abs(np.float32(header["CDELT1"])))
    if pix < np.float32(0.0027777778):
        pix = pix * np.float32(3600)
    exposure = np.float32(header["EXPTIME"])

    recs = records(table)
    objects = sorted({r[0] for r in recs})
    start = time.process_time()
    results = []
    for obj, x, y, peak, d, margin, rate in recs:
        ic, jc = centre(data, x, y, peak)
        r = np.float32(d) / pix / np.float32(2)
        outer = np.float32(r * np.float32(margin))
        results.append((obj, d, float(r), net_counts(data, ic, jc, r, outer), float(np.float32(rate) * exposure)))
    elapsed = time.process_time() - start
    per_object = elapsed / len(objects)

    worst, compared = (0.0, None), 0
    for obj, d, r, theirs, ours in results:
        if r < 3.0:
            continue
        compared += 1
        rel = abs(ours - theirs) / abs(theirs)
        if rel > worst[0]:
            worst = (rel, (obj, d, ours, theirs))
    print(f"photutils: {len(objects)} objects, {len(results)} apertures, "
          f"{per_object * 1e3:.2f} ms per object (measuring only, CPU time)")
    ratio = per_object / ringsum_per_object
    print(f"ringsum is {ratio:.1f} times faster per object")
    print(f"largest relative difference of the net counts over {compared} apertures of at least "
          f"3 pixels radius: {worst[0]:.2e}", end="")
    if worst[1]:
        obj, d, ours, theirs = worst[1]
        print(f" (object {obj}, D = {d:g}\": ringsum {ours:.7g}, photutils {theirs:.7g})")
    else:
        print()
    print("target: within 0.2% (2.0e-03) and at least 20 times faster: "
          + ("met" if worst[0] <= 2e-3 and ratio >= 20 else "NOT met"))


if __name__ == "__main__":
    main()
