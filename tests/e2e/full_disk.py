#!/usr/bin/env python3
"""full_disk.py FREE[,FREE...] ANSWERS OUTPUT PROGRAM ARGS...: runs the program
with the answers of the file ANSWERS, once for each FREE, with the folder
`full` of the work folder a 1 MiB file system that has FREE bytes (a multiple
of 4096) left; ARGS name the output OUTPUT inside it (full/NAME).  Each run must
end with status 1, its last line on standard error ending in "No space left on
device", and leave nothing in `full` but what filled it; the work folder is
left as it was.

The file system is mounted in a private mount namespace (unshare, as root or
in a user namespace); exits with 77 (skipped) where none can be had."""
import os
import shutil
import subprocess
import sys

from tmpfs_run import enter_namespace, tmpfs

INSIDE = "FULL_DISK_INSIDE"
FOLDER = "full"
SIZE = 1 << 20
FILLER = "filler"


def run_full(free, answers, output, argv):
    avail = os.statvfs(FOLDER)
    have = avail.f_bavail * avail.f_frsize
    if have < free:
        sys.exit(f"the file system has {have} bytes free, fewer than {free}")
    with open(os.path.join(FOLDER, FILLER), "wb") as f:
        f.write(bytes(have - free))
    avail = os.statvfs(FOLDER)
    if avail.f_bavail * avail.f_frsize != free:
        sys.exit(f"could not leave exactly {free} bytes free")
    with open(answers, "rb") as stdin:
        run = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    stderr = run.stderr.decode(errors="replace")
    last = stderr.rstrip("\n").rsplit("\n", 1)[-1]
    left = sorted(os.listdir(FOLDER))
    os.remove(os.path.join(FOLDER, FILLER))
    how = f"with {free} bytes free"
    if run.returncode != 1 or not last.endswith(": No space left on device"):
        sys.exit(f"{how} the run ended with {run.returncode} and said:\n{stderr}")
    if left != [FILLER]:
        sys.exit(f"{how} the run left {left} in {FOLDER}/ (nothing but {FILLER} expected)")


def main():
    enter_namespace(INSIDE)
    frees = [int(f) for f in sys.argv[1].split(",")]
    answers, output, argv = os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4:]
    argv[0] = shutil.which(argv[0]) or argv[0]
    if not output.startswith(FOLDER + "/"):
        sys.exit(f"the output {output} is not in {FOLDER}/")
    before = sorted(os.listdir("."))
    with tmpfs(FOLDER, f"size={SIZE}"):
        for free in frees:
            run_full(free, answers, output, argv)
    if sorted(os.listdir(".")) != before:
        sys.exit(f"the work folder holds {sorted(os.listdir('.'))}, expected {before}")
    print(f"full file systems with {', '.join(map(str, frees))} bytes free: each told, nothing left")


main()
