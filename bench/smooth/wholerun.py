#!/usr/bin/env python3
"""Whole runs of smooth, each mode against the I/O floor (a program that
reads the same image and writes it as a new image, header copied, pixels
written once).  Runs are interleaved round by round (floor, mode 1, ... mode
4, in turn) on one pinned processor; each mode's figure is the median over
the rounds of its wall time divided by the floor's time of the same round
(and the same of CPU time, user plus system).  A second floor, the same
program with its pixels in a plain std::vector, runs in the same rounds:
each mode is given against both.

    wholerun.py BIN IMAGE WORKDIR [ROUNDS] [OTHER_SMOOTH]

OTHER_SMOOTH, when given, is a second smooth program (another build) run in
the same rounds and reported beside the first.
"""
import os
import statistics
import subprocess
import sys
import time

MODES = [
    ("1", "intensity-chosen beam, threshold 8000", "1\n8000\n"),
    ("2", "Gaussian beam, sigma 2.0", "2\n2.0\n"),
    ("3", "reduction 2, median 4, sigma 2.0", "3\n2\n4\n2.0\n"),
    ("4", "median, half widths 4 x 4", "4\n4 4\n"),
]


def timed(argv, stdin_text, output):
    """Wall and CPU (user + system) seconds of one whole run; `output` is
    removed and the file system synced before it, so that no run pays for
    writing back an earlier one's file."""
    if os.path.exists(output):
        os.remove(output)
    os.sync()
    t0 = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    child.stdin.write(stdin_text.encode())
    child.stdin.close()
    _, status, usage = os.wait4(child.pid, 0)
    t1 = time.perf_counter()
    child.returncode = 0
    if status != 0:
        sys.exit("wholerun: %s ended with status %d" % (" ".join(argv), status))
    return t1 - t0, usage.ru_utime + usage.ru_stime


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    bindir, image, work = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 15
    programs = [("", os.path.join(bindir, "smooth"))]
    if len(sys.argv) > 5:
        programs.append(("other ", sys.argv[5]))
    # One processor for every run: the last one this process may use.
    cpu = max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {cpu})
    out = os.path.join(work, "out")
    floor = [os.path.join(bindir, "iofloor"), image, out + ".fits"]

    plain = [os.path.join(bindir, "iofloor_plain"), image, out + ".fits"]
    runs = [("floor", "", floor, "", out + ".fits"), ("plain", "", plain, "", out + ".fits")]
    for label, prog in programs:
        for mode, _, answers in MODES:
            runs.append((label, mode, [prog, image, out], answers, out + ".fits"))
    wall = {(r[0], r[1]): [] for r in runs}
    cpu_time = {(r[0], r[1]): [] for r in runs}
    ratio = {(r[0], r[1]): [] for r in runs}
    plain_ratio = {(r[0], r[1]): [] for r in runs}
    cpu_ratio = {(r[0], r[1]): [] for r in runs}
    # Each round runs every program once, starting one place further on
    # than the round before, so that no program always follows the same one.
    # The first round warms the caches and is not counted.
    for r in range(rounds + 1):
        start = r % len(runs)
        got = {}
        for k in range(len(runs)):
            label, mode, argv, answers, output = runs[(start + k) % len(runs)]
            got[(label, mode)] = timed(argv, answers, output)
        if r == 0:
            continue
        base = got[("floor", "")]
        for key, (t, c) in got.items():
            wall[key].append(t)
            cpu_time[key].append(c)
            ratio[key].append(t / base[0])
            plain_ratio[key].append(t / got[("plain", "")][0])
            cpu_ratio[key].append(c / base[1])

    med = statistics.median
    print("whole runs on processor %d, %d rounds, medians; I/O floor %.3f s (CPU %.3f s)" %
          (cpu, rounds, med(wall[("floor", "")]), med(cpu_time[("floor", "")])))
    print("plain floor (pixels in a std::vector) %.3f s (CPU %.3f s)" %
          (med(wall[("plain", "")]), med(cpu_time[("plain", "")])))
    for label, _ in programs:
        for mode, what, _ in MODES:
            key = (label, mode)
            print("%smode %s (%s): %.3f s = %.2f x the I/O floor (CPU %.2f x), %.2f x the plain floor" %
                  (label, mode, what, med(wall[key]), med(ratio[key]), med(cpu_ratio[key]),
                   med(plain_ratio[key])))

main()
