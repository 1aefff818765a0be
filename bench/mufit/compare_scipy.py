"""Fits the bulge plus exponential disk to the points of the benchmark profile
with scipy.optimize.least_squares (the same model as mufit's simultaneous fit,
on the same points, from the same start: mufit's decomposition as the
in-process benchmark printed it), times the fit alone in CPU time of the
process (as mufit_benchfit times its own), and prints both
parameter sets and both times side by side.

    python3 compare_scipy.py PROFILE MUFIT_LOG MUFIT_SECONDS INPROCESS
"""
import sys
import time

import numpy as np
import scipy
from scipy.optimize import least_squares

DEV = 2.5 * 3.3307128
REPEATS = 20


def model(p, r):
    bulge = 10.0 ** (-(p[1] + DEV * ((r / 10.0 ** p[0]) ** 0.25 - 1.0)) / 2.5)
    disk = 10.0 ** (-p[3] / 2.5) * np.exp(-r / p[2])
    return -2.5 * np.log10(bulge + disk)


def after(lines, label):
    for line in lines:
        if line.startswith(label):
            return line[len(label):].split()
    raise SystemExit("no line %r in the in-process benchmark's output" % label)


def main():
    profile, log, seconds, inproc = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    # The points as mufit holds them: 32-bit values of the records.
    rows = [l.split() for l in open(profile).read().splitlines()[6:]]
    r = np.array([np.float32(f[0]) for f in rows if len(f) >= 9], dtype=np.float64)
    mu = np.array([np.float32(f[2]) for f in rows if len(f) >= 9], dtype=np.float64)
    keep = (r >= np.float32(0.4)) & (r <= np.float32(45.0))
    r, mu = r[keep], mu[keep]
    bench = open(inproc).read().splitlines()
    npts = int(after(bench, "points")[0])
    if npts != len(r):
        raise SystemExit("%d points here, %d in the in-process benchmark" % (len(r), npts))
    start = [float(v) for v in after(bench, "start")]
    ours = [float(v) for v in after(bench, "fitted")]
    fit_time = float(after(bench, "time fit")[0])
    contour_time = float(after(bench, "time contour")[0])
    ours_err = float([l for l in open(log).read().splitlines() if "fitting error =" in l][-1].split("=")[1])

    times = []
    for _ in range(REPEATS):
        t0 = time.process_time()
        fit = least_squares(lambda p: mu - model(p, r), start, method="lm", xtol=1e-12, ftol=1e-12)
        times.append(time.process_time() - t0)
    rms = np.sqrt(np.sum(fit.fun ** 2) / (len(r) - 4))
    print("scipy %s, numpy %s; %d points; %d model evaluations" % (scipy.__version__, np.__version__, len(r), fit.nfev))
    print("    %-10s %12s %12s %12s %12s" % ("", "mufit", "scipy", "difference", "true"))
    for name, a, b, t in zip(["log Re", "mu_e", "h", "mu0"], ours, fit.x, [0.4, 20.9, 8.0, 21.2]):
        print("    %-10s %12.4f %12.4f %12.2e %12.4f" % (name, a, b, a - b, t))
    print("    %-10s %12.4f %12.4f %12.2e" % ("fit error", ours_err, rms, ours_err - rms))
    best = min(times)
    print("time, fit alone in process (best of %d): mufit simlfit %.3f ms, scipy least_squares %.3f ms; "
          "mufit / scipy = %.2f" % (REPEATS, fit_time * 1e3, best * 1e3, fit_time / best))
    print("time, error contour alone in process: mufit dvchi2 %.3f ms" % (contour_time * 1e3))
    print("time, mufit whole run %.3f s (with the error contour and plots)" % seconds)


if __name__ == "__main__":
    main()
