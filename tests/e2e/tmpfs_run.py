#!/usr/bin/env python3
"""tmpfs_run.py OPTIONS FOLDER COMMAND [ARGS...]: runs COMMAND in the current
folder with FOLDER (made there, absent before) a file system of its own: a
tmpfs mounted with the mount options OPTIONS (`size=64k`, `size=1m,nr_inodes=40`)
in a private mount namespace.  FOLDER is unmounted and removed afterwards, and
the script exits with COMMAND's status (128 + N when a signal N ended it).

The namespace is had through unshare, as root or in a user namespace; the
script exits with 77 (skipped) where none can be had or where no file system
can be mounted in it.  `import tmpfs_run` (with this folder on `sys.path`)
gives enter_namespace() to other scripts that need such a namespace."""
import contextlib
import os
import shutil
import subprocess
import sys

SKIP = 77
INSIDE = "TMPFS_RUN_INSIDE"


def skip(why):
    print(why)
    sys.exit(SKIP)


def enter_namespace(marker):
    """Runs the calling script again, with its arguments, in a private mount
    namespace where the environment variable `marker` is "1", and exits with
    that run's status; returns at once in the run inside (`marker` set).
    Exits with 77 (skipped) where no namespace can be had."""
    if os.environ.get(marker) == "1":
        return
    if shutil.which("unshare") is None:
        skip("unshare is not installed")
    env = dict(os.environ, **{marker: "1"})
    for how in (["-m"], ["-r", "-m"]):
        if subprocess.run(["unshare"] + how + ["true"], capture_output=True).returncode == 0:
            sys.exit(subprocess.run(["unshare"] + how + ["--propagation", "private", sys.executable]
                                    + sys.argv, env=env).returncode)
    skip("no private mount namespace can be had here (unshare -m, unshare -rm)")


@contextlib.contextmanager
def tmpfs(folder, options):
    """FOLDER (made here, absent before) a tmpfs mounted with OPTIONS while
    the block runs, then unmounted and removed; inside a private mount
    namespace (enter_namespace).  Exits with 77 (skipped) where no file
    system can be mounted."""
    os.mkdir(folder)
    try:
        mount = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", folder], capture_output=True)
        if mount.returncode != 0:
            skip("no file system can be mounted here: " + mount.stderr.decode(errors="replace").strip())
        try:
            yield
        finally:
            subprocess.run(["umount", folder], check=True)
    finally:
        os.rmdir(folder)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    enter_namespace(INSIDE)
    options, folder, argv = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tmpfs(folder, options):
        status = subprocess.run(argv).returncode
    sys.exit(128 - status if status < 0 else status)


if __name__ == "__main__":
    main()
