#!/usr/bin/env python3
"""no_free_inode.py FILES ANSWERS STDOUT PROGRAM ARGS...: runs the program
with the answers of the file ANSWERS in the folder `full` of the work folder:
a tmpfs mounted in a private mount namespace (tmpfs_run.py) that holds copies
of the files of the folder FILES (the input, older plots, any other file of
the user's) and whose every other inode is taken by an empty file, so that no
file can be made there.  The run must end with status 0, nothing on standard
error and its standard output as the file STDOUT holds, and leave every file
of the folder as it was, byte for byte, with nothing added or removed.
Exits with 77 (skipped) where no such namespace can be had."""
import errno
import hashlib
import os
import shutil
import subprocess
import sys

from tmpfs_run import enter_namespace, tmpfs

INSIDE = "NO_FREE_INODE_INSIDE"
FOLDER = "full"
INODES = 64


def contents():
    """Every name of the folder with its kind and bytes."""
    found = {}
    for n in os.listdir(FOLDER):
        path = os.path.join(FOLDER, n)
        if os.path.islink(path) or not os.path.isfile(path):
            found[n] = ("not a plain file", os.lstat(path).st_mode)
        else:
            with open(path, "rb") as f:
                found[n] = ("plain", hashlib.sha1(f.read()).hexdigest())
    return found


def take_every_inode():
    """Empty files in the folder until the file system has no inode left."""
    for i in range(INODES + 1):
        try:
            with open(os.path.join(FOLDER, f"taken.{i}"), "xb"):
                pass
        except OSError as e:
            if e.errno == errno.ENOSPC:
                return
            raise
    sys.exit(f"{FOLDER}/ still takes files after {INODES} (nr_inodes not honoured)")


def main():
    enter_namespace(INSIDE)
    files, answers, stdout = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    argv = sys.argv[4:]
    argv[0] = shutil.which(argv[0]) or argv[0]
    before_work = sorted(os.listdir("."))
    with tmpfs(FOLDER, f"size=1m,nr_inodes={INODES}"):
        for n in sorted(os.listdir(files)):
            shutil.copy2(os.path.join(files, n), FOLDER, follow_symlinks=False)
        take_every_inode()
        before = contents()
        with open(answers, "rb") as stdin:
            run = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=FOLDER)
        after = contents()
    with open(stdout, "rb") as f:
        want = f.read()
    failures = []
    if run.returncode != 0:
        failures.append(f"the run ended with status {run.returncode}")
    if run.stderr:
        failures.append("standard error:\n" + run.stderr.decode(errors="replace"))
    if run.stdout != want:
        failures.append("standard output:\n" + run.stdout.decode(errors="replace")
                        + "\nexpected:\n" + want.decode(errors="replace"))
    for n in sorted(set(before) | set(after)):
        if before.get(n) != after.get(n):
            failures.append(f"{n}: {before.get(n, 'absent')} before the run, {after.get(n, 'absent')} after")
    if sorted(os.listdir(".")) != before_work:
        failures.append(f"the work folder holds {sorted(os.listdir('.'))}, expected {before_work}")
    if failures:
        sys.exit(f"{' '.join(sys.argv[4:])} with {answers}:\n" + "\n".join(failures))


main()
