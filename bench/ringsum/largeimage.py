#!/usr/bin/env python3
"""ringsum's batch mode with one circle on a large image, against smooth
reading the same image, copying it (Gaussian beam of sigma 0.4, the narrowest)
and writing it.  Both read every pixel; ringsum then measures one small
circle, while smooth also builds its padded image and writes a new image, so
ringsum should take no longer.

Runs are interleaved round by round (smooth, ringsum, in turn) on one pinned
processor; the figures are the medians over the rounds of the wall time, the
CPU time (user plus system) and the system time of each program, and of
ringsum's wall time divided by smooth's of the same round.  The first round
warms the page cache and is not counted.

    largeimage.py BIN WORKDIR [N] [ROUNDS] [OTHER_RINGSUM]

N is the image side in pixels (default 8192).  OTHER_RINGSUM, when given, is
a second ringsum program (another build) run in the same rounds and reported
beside the first.
"""
import os
import statistics
import subprocess

from rounds import arguments, interleaved, pin_one_processor


def main():
    bindir, work, n, rounds, other = arguments(__doc__, 7)
    # The programs run in WORKDIR and name their files there: the region
    # file's name has a field of 30 characters.
    image = "large.fits"
    # A ramp at one arcsecond per pixel with its exposure time: no questions.
    subprocess.run([os.path.join(bindir, "fitsmake"), image, str(n), str(n),
                    "--key", "OBJECT='large ramp'", "--key", "CDELT1=-0.000277778",
                    "--key", "EXPTIME=600.0"], check=True, cwd=work)
    region = "one.reg"
    with open(os.path.join(work, region), "w") as f:
        f.write("image\ncircle(%d,%d,5)\n" % (n // 2, n // 2))

    cpu = pin_one_processor()
    table = image + ".ap"
    out = "copy"
    runs = [("smooth", [os.path.join(bindir, "smooth"), image, out], "2\n0.4\n", [out + ".fits"]),
            ("ringsum", [os.path.join(bindir, "ringsum"), image, "yes", "1.5", "no", "batch",
                         region], "", [table])]
    if other is not None:
        runs.append(("other ringsum", [other, image, "yes", "1.5", "no", "batch", region],
                     "", [table]))
    wall = {r[0]: [] for r in runs}
    cpu_time = {r[0]: [] for r in runs}
    sys_time = {r[0]: [] for r in runs}
    ratio = {r[0]: [] for r in runs}
    for got in interleaved(runs, rounds, work):
        for label, (t, c, s) in got.items():
            wall[label].append(t)
            cpu_time[label].append(c)
            sys_time[label].append(s)
            ratio[label].append(t / got["smooth"][0])
    for name in (table, out + ".fits", image):
        if os.path.exists(os.path.join(work, name)):
            os.remove(os.path.join(work, name))

    med = statistics.median
    print("%d x %d image, processor %d, %d rounds, medians" % (n, n, cpu, rounds))
    for label, *_ in runs:
        what = ("read, copied (sigma 0.4) and written" if label == "smooth"
                else "batch with one circle")
        line = "%s %s: %.3f s (CPU %.3f s, system %.3f s)" % (
            label, what, med(wall[label]), med(cpu_time[label]), med(sys_time[label]))
        if label != "smooth":
            line += " = %.2f x smooth" % med(ratio[label])
        print(line)


main()
