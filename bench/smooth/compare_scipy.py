"""Times scipy.ndimage's median filter and correlation on the benchmark image
that bench_smooth wrote, with the same windows and the same margin value, and
compares their results with smooth's mode 4 and mode 2.

    python3 compare_scipy.py DIR N
"""
import sys
import time

import numpy as np
import scipy
import scipy.ndimage as ndi


def best(f, runs=3):
    t = []
    out = None
    for _ in range(runs):
        t0 = time.perf_counter()
        out = f()
        t.append(time.perf_counter() - t0)
    return min(t), out


def main():
    d, n = sys.argv[1], int(sys.argv[2])
    img = np.fromfile(d + "/input.f32", dtype=np.float32).reshape(n, n)
    marv = float(np.float32(open(d + "/margin.txt").read()))
    w = np.loadtxt(d + "/weights.txt", dtype=np.float64)
    ours = dict(line.split() for line in open(d + "/times.txt"))
    ours = {k: float(v) for k, v in ours.items()}
    mode2 = np.fromfile(d + "/mode2.f32", dtype=np.float32).reshape(n, n)
    mode4 = np.fromfile(d + "/mode4.f32", dtype=np.float32).reshape(n, n)
    print("scipy %s, numpy %s" % (scipy.__version__, np.__version__))

    tm, med = best(lambda: ndi.median_filter(img, size=(9, 9), mode="constant", cval=marv), runs=2)
    same = np.array_equal(med, mode4)
    inner = np.array_equal(med[4:-4, 4:-4], mode4[4:-4, 4:-4])
    print("median 9 x 9:   scipy %8.3f s, smooth mode 4 %8.3f s: %5.1f times faster; "
          "results identical: interior %s, whole image %s" % (tm, ours["mode4"], tm / ours["mode4"], inner, same))

    tc, cor = best(lambda: ndi.correlate(img, w / w.sum(), mode="constant", cval=marv))
    a, b = cor[4:-4, 4:-4].astype(np.float64), mode2[4:-4, 4:-4].astype(np.float64)
    rel = np.max(np.abs(a - b) / np.maximum(np.abs(a), 1e-30))
    ulps = np.max(np.abs(a - b) / np.spacing(np.abs(a).astype(np.float32)).astype(np.float64))
    print("Gaussian 9 x 9: scipy %8.3f s, smooth mode 2 %8.3f s: %5.1f times faster; "
          "interior agrees to %.2g relative (%.1f float ulps at most)" % (tc, ours["mode2"], tc / ours["mode2"], rel, ulps))
    ok = inner and rel < 1e-5
    if not ok:
        print("MISMATCH between smooth and scipy")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
