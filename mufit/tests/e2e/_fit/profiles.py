"""Synthetic profile files of known parameters for the fitting cases, written
in the work folder with mkprlib's records (round galaxies: the mean profile is
the major-axis profile).

    python3 profiles.py NAME...

  law.pr    pure r^(1/4) law, log Re 0.8, mu_e 21.5, R = 1.1^k from 1 to 40"
  lawn.pr   the same with Gaussian noise of sigma 0.03 mag
  bd.pr     bulge (log Re 0.4, mu_e 20.9) plus exponential disk (h 8", mu0 21.2),
            R = 0.4 x 1.1^k to 45", noise of sigma 0.02 mag
  bd0.pr    the same without noise
  big.pr    the bulge plus disk at 500 radii from 0.4" to 45", noise 0.02
  flat.pr   the bulge plus a nearly flat disk (h 2000", mu0 22.0), R = 0.4 x 1.1^k
            to 100", no noise; its title holds ^ and _
"""
import math
import random
import subprocess
import sys

DEV = 2.5 * 3.3307128          # magnitudes per unit of (R/Re)^(1/4) - 1
EXP = 2.5 / math.log(10.0)      # magnitudes per scale length


def bulge(r, logre, mue):
    return mue + DEV * ((r / 10.0 ** logre) ** 0.25 - 1.0)


def disk(r, h, mu0):
    return mu0 + EXP * r / h


def add(m1, m2):
    return -2.5 * math.log10(10.0 ** (-m1 / 2.5) + 10.0 ** (-m2 / 2.5))


def bulge_disk(r):
    return add(bulge(r, 0.4, 20.9), disk(r, 8.0, 21.2))


def bulge_flat_disk(r):
    return add(bulge(r, 0.4, 20.9), disk(r, 2000.0, 22.0))


def write(name, title, radii, mag, sigma, seed):
    rnd = random.Random(seed)
    lines = ["synthetic profile file for the fitting tests",
             "   " + title.ljust(41) + "R",
             "  headings: R logR mu R4", "  Rm logRm R4m", "  ell PA", "  ----"]
    for r in radii:
        mu = mag(r) + (sigma * rnd.gauss(0.0, 1.0) if sigma > 0 else 0.0)
        v = [r, math.log10(r), mu, r ** 0.25, r, math.log10(r), r ** 0.25, 0.0, 0.0]
        out = subprocess.run(["mkprlib", "rec"] + ["%.6f" % x for x in v],
                             check=True, stdout=subprocess.PIPE, text=True).stdout
        lines.append(out.rstrip("\n"))
    with open(name, "w") as f:
        f.write("\n".join(lines) + "\n")


def geometric(first, last, step):
    out, r = [], first
    while r <= last * 1.000001:
        out.append(r)
        r *= step
    return out


def main():
    law = lambda r: bulge(r, 0.8, 21.5)
    made = {
        "law.pr": lambda: write("law.pr", "PURE LAW  log Re 0.8 mu_e 21.5", geometric(1.0, 40.0, 1.1), law, 0.0, 1),
        "lawn.pr": lambda: write("lawn.pr", "NOISY LAW sigma 0.03", geometric(1.0, 40.0, 1.1), law, 0.03, 2),
        "bd.pr": lambda: write("bd.pr", "BULGE+DISK sigma 0.02", geometric(0.4, 45.0, 1.1), bulge_disk, 0.02, 3),
        "bd0.pr": lambda: write("bd0.pr", "BULGE+DISK exact", geometric(0.4, 45.0, 1.1), bulge_disk, 0.0, 4),
        "big.pr": lambda: write("big.pr", "BULGE+DISK 500 points", [0.4 * 112.5 ** (k / 499.0) for k in range(500)],
                                bulge_disk, 0.02, 5),
        "flat.pr": lambda: write("flat.pr", "FLAT r^1/4 mu_e=20.9 h_d=2000", geometric(0.4, 100.0, 1.1),
                                 bulge_flat_disk, 0.0, 6),
    }
    for name in sys.argv[1:]:
        made[name]()


if __name__ == "__main__":
    main()
