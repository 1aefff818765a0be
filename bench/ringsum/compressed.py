#!/usr/bin/env python3
"""ringsum's batch mode with one circle on a large tile-compressed real
image, against funpack decompressing the same file.  The image (32-bit real
pixels: a sky plane with Gaussian noise, one object and a few undefined
pixels) is compressed with fpack three ways: quantized (fpack's default for
real pixels: RICE, tiles of one row), lossless (GZIP of the pixels as they
are, -g -q 0, tiles of one row) and quantized as one tile (-w).

funpack runs as `funpack -S FILE > /dev/null`: it decompresses the image
into memory and writes it to standard output, here /dev/null, so its work is
the decompression; `funpack -O` would also write a file.  Both programs must
decompress every tile once, so ringsum's time should come close to funpack's.

For each compression, runs are interleaved round by round (funpack, ringsum,
in turn) on one pinned processor; the figures are the medians over the
rounds of the wall time, the CPU time (user plus system) and the system time
of each program, and of ringsum's wall and CPU times divided by funpack's of
the same round.  The first round warms the page cache and is not counted.
Outside the timed rounds each program runs once under strace, which gives
the bytes it reads from the compressed file, as a multiple of the file's
size (not measured where strace is missing or may not trace).

    compressed.py BIN WORKDIR [N] [ROUNDS] [OTHER_RINGSUM]

N is the image side in pixels (default 8192, at least 256), ROUNDS the
number of counted rounds (default 5).  OTHER_RINGSUM, when given, is a
second ringsum program (another build) run in the same rounds and reported
beside the first.  The files are made in a temporary folder under WORKDIR
and removed at the end.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from rounds import arguments, interleaved, pin_one_processor, remove_outputs

# Name, description and fpack's options of each compression.
COMPRESSIONS = [
    ("rice", "quantized, RICE, tiles of one row (fpack's default)", []),
    ("gzip", "lossless, GZIP, tiles of one row (-g -q 0)", ["-g", "-q", "0"]),
    ("onetile", "quantized, RICE, the whole image one tile (-w)", ["-w"]),
]

READS = "read,pread64,readv,preadv,preadv2"
# One line of strace -y: the process, the call, the descriptor's path and
# the bytes returned; a call that another process interrupted is split into
# an unfinished line and a resumed one.
WHOLE = re.compile(r"^(\d+) +(?:%s)\(\d+<(.*?)>,.*\) += (-?\d+)" % READS.replace(",", "|"))
UNFINISHED = re.compile(r"^(\d+) +(?:%s)\(\d+<(.*?)>,.*<unfinished \.\.\.>$" % READS.replace(",", "|"))
RESUMED = re.compile(r"^(\d+) +<\.\.\. (?:%s) resumed>.*\) += (-?\d+)" % READS.replace(",", "|"))


def bytes_read(argv, stdin_text, outputs, path, cwd):
    """The bytes that one run of `argv` reads from the file `path`, summed
    over the read calls strace records; None where strace is missing or
    cannot trace."""
    if shutil.which("strace") is None:
        return None
    remove_outputs(outputs, cwd)
    log = os.path.join(cwd, "reads.strace")
    done = subprocess.run(["strace", "-f", "-qq", "-y", "-s", "0", "-e", "trace=" + READS, "-o", log] + argv,
                          input=stdin_text.encode(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          cwd=cwd)
    if done.returncode != 0 or not os.path.exists(log):
        return None
    target = os.path.realpath(path)
    total, pending = 0, {}
    with open(log) as f:
        for line in f:
            m = WHOLE.match(line)
            if m:
                if m.group(2) == target and int(m.group(3)) > 0:
                    total += int(m.group(3))
                continue
            m = UNFINISHED.match(line)
            if m:
                pending[m.group(1)] = m.group(2)
                continue
            m = RESUMED.match(line)
            if m and pending.pop(m.group(1), None) == target and int(m.group(2)) > 0:
                total += int(m.group(2))
    os.remove(log)
    return total


def make_image(bindir, folder, image, n):
    """Writes `image` in `folder`: the benchmark field's generator for an
    N x N sky with noise and one object, then undefined pixels on a diagonal
    away from the centre, with the keywords that spare ringsum's questions.
    Returns the number of undefined pixels."""
    subprocess.run([os.path.join(bindir, "ringsum_benchfield"), folder, str(n), "1"], check=True,
                   stdout=subprocess.DEVNULL)
    nans = []
    for k in range(1, 9):
        nans += ["--set", str(k * n // 9), str((9 - k) * n // 9), "nan"]
    subprocess.run([os.path.join(bindir, "fitsmake"), image, str(n), str(n), "--from", "field.fits"] + nans +
                   ["--key", "OBJECT='compressed noise'", "--key", "CDELT1=-0.000277778",
                    "--key", "EXPTIME=600.0"], check=True, cwd=folder)
    remove_outputs(["field.fits", "field.reg"], folder)
    return len(nans) // 4


def main():
    bindir, work, n, rounds, other = arguments(__doc__, 5)
    if n < 256 or rounds < 1:
        sys.exit(__doc__)
    ringsums = [("ringsum", os.path.join(bindir, "ringsum"))]
    if other is not None:
        ringsums.append(("other ringsum", other))

    with tempfile.TemporaryDirectory(dir=work, prefix="compressed.") as folder:
        plain = "plain.fits"
        undefined = make_image(bindir, folder, plain, n)
        plain_size = os.path.getsize(os.path.join(folder, plain))
        for name, _, options in COMPRESSIONS:
            subprocess.run(["fpack"] + options + ["-O", name + ".fits.fz", plain], check=True, cwd=folder)
        remove_outputs([plain], folder)
        # The programs run in the folder and name their files there: the
        # region file's name has a field of 30 characters.
        region = "one.reg"
        with open(os.path.join(folder, region), "w") as f:
            f.write("image\ncircle(%d,%d,5)\n" % (n // 2, n // 2))

        cpu = pin_one_processor()
        print("%d x %d real image with noise and %d undefined pixels, %d bytes; processor %d, "
              "%d rounds, medians; funpack -S to /dev/null (decompression only)" %
              (n, n, undefined, plain_size, cpu, rounds))
        med = statistics.median
        for name, what, _ in COMPRESSIONS:
            packed = name + ".fits.fz"
            size = os.path.getsize(os.path.join(folder, packed))
            # ringsum takes the image extension by its number; the table is
            # named after the image as given.
            runs = [("funpack", ["funpack", "-S", packed], "", [])]
            for label, prog in ringsums:
                runs.append((label, [prog, packed + "[1]", "yes", "1.5", "no", "batch", region], "",
                             [packed + "[1].ap"]))
            reads = {label: bytes_read(argv, answers, outputs, os.path.join(folder, packed), folder)
                     for label, argv, answers, outputs in runs}
            got_rounds = interleaved(runs, rounds, folder)
            print("%s: %d bytes, %.3f of the plain image" % (what, size, size / plain_size))
            for label, *_ in runs:
                wall = med(g[label][0] for g in got_rounds)
                cpu_time = med(g[label][1] for g in got_rounds)
                sys_time = med(g[label][2] for g in got_rounds)
                line = "  %s: %.3f s (CPU %.3f s, system %.3f s)" % (label, wall, cpu_time, sys_time)
                if label != "funpack":
                    line += " = %.2f x funpack (CPU %.2f x)" % (
                        med(g[label][0] / g["funpack"][0] for g in got_rounds),
                        med(g[label][1] / g["funpack"][1] for g in got_rounds))
                if reads[label] is None:
                    line += "; bytes read not measured (no strace, or it may not trace)"
                else:
                    line += "; reads %.2f x the file's bytes" % (reads[label] / size)
                print(line)
            remove_outputs([packed, packed + "[1].ap"], folder)


main()
