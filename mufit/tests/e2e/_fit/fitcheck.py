"""Independent checks of mufit's fitting dialogue, run by the fitting cases'
check scripts in the work folder (the program's output is in _stdout).

    python3 fitcheck.py law PROFILE LO HI COLUMN [NTH]
        the NTH (from 1) de Vaucouleurs result printed against a least-squares
        line of mu on R^(1/4) (record column 4 major, 7 mean) over LO .. HI
    python3 fitcheck.py bd PROFILE LO HI [NTH]
        the NTH simultaneous fit's last parameter line against a
        Levenberg-Marquardt fit of the bulge plus exponential disk, in double
        precision, of the points with LO <= R <= HI
    python3 fitcheck.py contour RECORDS LIMITS [WIDTH]
        ChiEll.dat holds RECORDS records of WIDTH columns, directions 1 .. 92
        in turn, each with the reduced chi-square at the limit of its analysis
        (LIMITS: one per 92 records, separated by commas), a bisection that
        used up its 150 evaluations excepted
"""
import math
import sys

DEV = 2.5 * 3.3307128


def fail(msg):
    print("fitcheck: " + msg)
    sys.exit(1)


def records(name):
    rows = []
    for line in open(name).read().splitlines()[6:]:
        f = line.split()
        if len(f) >= 9:
            rows.append([float(v) for v in f[:9]])
    return rows


def output():
    return open("_stdout").read().splitlines()


def after(label, nth=1, which=0):
    seen = 0
    for line in output():
        at = line.find(label)
        if at >= 0:
            seen += 1
            if seen == nth:
                return float(line[at + len(label):].split()[which])
    fail("no %d. line with %r" % (nth, label))


def near(what, got, want, tol):
    print("%-28s mufit %12.6f  independent %12.6f  difference %9.2e (allowed %.1e)" %
          (what, got, want, got - want, tol))
    if not abs(got - want) <= tol:
        fail(what + " differs")


def line_fit(x, y):
    n = len(x)
    xm, ym = sum(x) / n, sum(y) / n
    cxx = sum((v - xm) ** 2 for v in x)
    cxy = sum((a - xm) * (b - ym) for a, b in zip(x, y))
    slope = cxy / cxx
    inter = ym - slope * xm
    rss = sum((b - slope * a - inter) ** 2 for a, b in zip(x, y))
    return slope, inter, math.sqrt(rss / max(n - 2, 1))


def model(r, p):
    bulge = 10.0 ** (-(p[1] + DEV * ((r / 10.0 ** p[0]) ** 0.25 - 1.0)) / 2.5)
    disk = 10.0 ** (-p[3] / 2.5) * math.exp(-r / p[2])
    return -2.5 * math.log10(bulge + disk)


def solve(m, v):
    n = len(v)
    m = [row[:] + [v[i]] for i, row in enumerate(m)]
    for k in range(n):
        p = max(range(k, n), key=lambda i: abs(m[i][k]))
        m[k], m[p] = m[p], m[k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            for j in range(k, n + 1):
                m[i][j] -= f * m[k][j]
    x = [0.0] * n
    for i in reversed(range(n)):
        x[i] = (m[i][n] - sum(m[i][j] * x[j] for j in range(i + 1, n))) / m[i][i]
    return x


def lm(r, mu, p):
    def cost(q):
        return sum((b - model(a, q)) ** 2 for a, b in zip(r, mu))
    c, lam = cost(p), 1e-3
    for _ in range(500):
        jtj = [[0.0] * 4 for _ in range(4)]
        jtr = [0.0] * 4
        for a, b in zip(r, mu):
            f = model(a, p)
            g = []
            for j in range(4):
                h = 1e-6 * max(1.0, abs(p[j]))
                q1, q2 = p[:], p[:]
                q1[j] += h
                q2[j] -= h
                g.append((model(a, q1) - model(a, q2)) / (2 * h))
            for j in range(4):
                jtr[j] += g[j] * (b - f)
                for k in range(4):
                    jtj[j][k] += g[j] * g[k]
        while True:
            m = [[jtj[j][k] * (1 + lam if j == k else 1) for k in range(4)] for j in range(4)]
            q = [a + d for a, d in zip(p, solve(m, jtr))]
            cq = cost(q)
            if cq <= c:
                done = c - cq <= 1e-13 * c
                p, c, lam = q, cq, max(lam / 10, 1e-12)
                break
            lam *= 10
            if lam > 1e12:
                return p
        if done:
            return p
    return p


def main():
    what = sys.argv[1]
    if what == "law":
        name, lo, hi, col = sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
        nth = int(sys.argv[6]) if len(sys.argv) > 6 else 1
        pts = [(row[col - 1], row[2]) for row in records(name) if lo <= row[col - 1] <= hi]
        a, b, sigma = line_fit([p[0] for p in pts], [p[1] for p in pts])
        re = (DEV / a) ** 4
        near("number of data points", after("    number of data points =", nth), len(pts), 0)
        near("log Re", after(" log (effective radius)   =", nth), math.log10(re), 0.0015)
        near("mu_e", after("    effective brightness  =", nth), b + DEV, 0.0015)
        near("fitting error", after("    fitting error         =", nth), sigma, 0.00015)
    elif what == "bd":
        name, lo, hi = sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
        nth = int(sys.argv[5]) if len(sys.argv) > 5 else 1
        pts = [(row[0], row[2]) for row in records(name) if lo <= row[0] <= hi]
        r, mu = [p[0] for p in pts], [p[1] for p in pts]
        start = [after("   BULGE        log Re        =", nth), after("         effective brightness =", nth),
                 after("   DISK       scale length    =", nth), after("          central brightness  =", nth)]
        best = lm(r, mu, start)
        # The simultaneous fit's last iteration line of this fit.
        lines, seen, last = output(), 0, None
        for i, line in enumerate(lines):
            if line.startswith("  Simultaneous fitting"):
                seen += 1
            if seen == nth and line.startswith(" it ="):
                last = line
        if last is None:
            fail("no iteration line of fit %d" % nth)
        got = [float(v) for v in last.split("parm =")[1].split("x2")[0].split()]
        # The stopping rule: no parameter changed by more than 0.0001 in the
        # last step; what the step itself leaves, and 32-bit reals, allow more.
        for k, (label, tol) in enumerate([("log Re", 0.001), ("mu_e", 0.002), ("h", 0.01), ("mu0", 0.002)]):
            near(label, got[k], best[k], tol)
        rms = math.sqrt(sum((b - model(a, best)) ** 2 for a, b in zip(r, mu)) / max(len(r) - 4, 1))
        near("fitting error", after("   fitting error =", nth), rms, 0.0002)
    elif what == "contour":
        want, limits = int(sys.argv[2]), [float(v) for v in sys.argv[3].split(",")]
        width = int(sys.argv[4]) if len(sys.argv) > 4 else 46
        rec = open("ChiEll.dat").read().splitlines()
        if len(rec) != want:
            fail("ChiEll.dat holds %d records, not %d" % (len(rec), want))
        for i, line in enumerate(rec):
            if len(line) != width:
                fail("record %d is %d columns wide: %r" % (i + 1, len(line), line))
            direction = int(line[41:46])
            if direction != i % 92 + 1:
                fail("record %d is for direction %d" % (i + 1, direction))
            chi = float(line[21:31])
            limit = limits[min(i // 92, len(limits) - 1)]
            evals = int(line[46:51]) if width > 46 else 0
            if evals < 150 and abs(chi - limit) > 0.01:
                fail("record %d: reduced chi-square %.6f is not on the contour %.3f" % (i + 1, chi, limit))
            step = float(line[31:41])
            dx, dy = float(line[1:11]), float(line[11:21])
            if abs(math.hypot(dx, dy) - step) > 2e-6:
                fail("record %d: offset (%f, %f) is not at step %f" % (i + 1, dx, dy, step))
        print("ChiEll.dat: %d records on the contours %s" % (len(rec), sys.argv[3]))
    else:
        fail("unknown check " + what)


if __name__ == "__main__":
    main()
