"""Whole runs of programs timed round by round on one processor, for the
benchmarks of this folder (largeimage.py, compressed.py)."""
import os
import subprocess
import sys
import time


def arguments(doc, default_rounds):
    """The arguments BIN WORKDIR [N] [ROUNDS] [OTHER_RINGSUM] of a benchmark
    of this folder: the bin folder and the work folder as absolute paths, the
    image side (default 8192), the rounds and the other ringsum program's
    path (None when not given).  Too few arguments end the run with `doc`."""
    if len(sys.argv) < 3:
        sys.exit(doc)
    bindir, work = (os.path.abspath(a) for a in sys.argv[1:3])
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 8192
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else default_rounds
    other = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    return bindir, work, n, rounds, other


def pin_one_processor():
    """Pins this process, and so every program it starts, to the last
    processor it may use; returns that processor."""
    cpu = max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {cpu})
    return cpu


def remove_outputs(outputs, cwd):
    """Removes those of the files `outputs` (names in `cwd`) that exist."""
    for out in outputs:
        if os.path.exists(os.path.join(cwd, out)):
            os.remove(os.path.join(cwd, out))


def timed(argv, stdin_text, outputs, cwd):
    """Wall, CPU (user + system) and system seconds of one whole run; the
    outputs are removed and the file system synced before it, so that no
    run pays for writing back an earlier one's file."""
    remove_outputs(outputs, cwd)
    os.sync()
    t0 = time.perf_counter()
    child = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, cwd=cwd)
    child.stdin.write(stdin_text.encode())
    child.stdin.close()
    _, status, usage = os.wait4(child.pid, 0)
    t1 = time.perf_counter()
    child.returncode = 0
    if status != 0:
        me = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        sys.exit("%s: %s ended with status %d" % (me, " ".join(argv), status))
    return t1 - t0, usage.ru_utime + usage.ru_stime, usage.ru_stime


def interleaved(runs, rounds, cwd):
    """Runs every entry (label, argv, answers on standard input, outputs) of
    `runs` once per round, round r starting at entry r (modulo their number)
    so that no program always follows the same one.  The first round warms
    the page cache and is not counted; returns, for each later round, a dict
    from label to the round's (wall, CPU, system) seconds."""
    got_rounds = []
    for r in range(rounds + 1):
        got = {}
        for k in range(len(runs)):
            label, argv, answers, outputs = runs[(r + k) % len(runs)]
            got[label] = timed(argv, answers, outputs, cwd)
        if r > 0:
            got_rounds.append(got)
    return got_rounds
