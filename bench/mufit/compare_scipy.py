"""Fits the bulge plus exponential disk to the points of the benchmark profile
with scipy.optimize.least_squares (the same model as mufit's simultaneous fit,
from the same start: mufit's decomposition), times it, and prints both
parameter sets side by side.

    python3 compare_scipy.py PROFILE MUFIT_LOG MUFIT_SECONDS
"""
import sys
import time

import numpy as np
import scipy
from scipy.optimize import least_squares

DEV = 2.5 * 3.3307128


def model(p, r):
    bulge = 10.0 ** (-(p[1] + DEV * ((r / 10.0 ** p[0]) ** 0.25 - 1.0)) / 2.5)
    disk = 10.0 ** (-p[3] / 2.5) * np.exp(-r / p[2])
    return -2.5 * np.log10(bulge + disk)


def after(lines, label):
    for line in lines:
        if label in line:
            return float(line.split(label)[1].split()[0])
    raise SystemExit("no line with %r in the mufit log" % label)


def main():
    profile, log, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rows = [l.split() for l in open(profile).read().splitlines()[6:]]
    r = np.array([float(f[0]) for f in rows if len(f) >= 9])
    mu = np.array([float(f[2]) for f in rows if len(f) >= 9])
    keep = (r >= 0.4) & (r <= 45.0)
    r, mu = r[keep], mu[keep]
    lines = open(log).read().splitlines()
    start = [after(lines, "log Re        ="), after(lines, "effective brightness ="),
             after(lines, "scale length    ="), after(lines, "central brightness  =")]
    last = [l for l in lines if l.startswith(" it =")][-1]
    ours = [float(v) for v in last.split("parm =")[1].split("x2")[0].split()]
    ours_err = after(lines, "fitting error =")

    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        fit = least_squares(lambda p: mu - model(p, r), start, method="lm", xtol=1e-12, ftol=1e-12)
        times.append(time.perf_counter() - t0)
    rms = np.sqrt(np.sum(fit.fun ** 2) / (len(r) - 4))
    print("scipy %s, numpy %s; %d points" % (scipy.__version__, np.__version__, len(r)))
    print("    %-10s %12s %12s %12s %12s" % ("", "mufit", "scipy", "difference", "true"))
    for name, a, b, t in zip(["log Re", "mu_e", "h", "mu0"], ours, fit.x, [0.4, 20.9, 8.0, 21.2]):
        print("    %-10s %12.4f %12.4f %12.2e %12.4f" % (name, a, b, a - b, t))
    print("    %-10s %12.4f %12.4f %12.2e" % ("fit error", ours_err, rms, ours_err - rms))
    print("time: mufit whole run %.3f s (with the error contour and plots); "
          "scipy least_squares alone %.4f s (best of three)" % (seconds, min(times)))


if __name__ == "__main__":
    main()
