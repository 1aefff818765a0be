#!/usr/bin/env python3
"""signal_at_sync.py STDOUT TABLE OUTPUT PROGRAM ARGS...: runs the program
(standard input empty) with a slow first sync, from the preloaded
libslowsync.so of the build's bin folder, and ends it by SIGINT, by SIGTERM
and by SIGHUP, one run each, while it syncs OUTPUT under its temporary name
before giving it its name.  Each run must end by its signal with nothing on
standard error, print what the file STDOUT holds, and leave OUTPUT holding
exactly what the file TABLE holds ("-": no OUTPUT at all), with no other new
file in the folder (no temporary one).  OUTPUT is removed before each run.

As a module: preloaded() gives the environment of such a run (preload()
that of a run with any library of the build preloaded) and wait_in_sync()
waits until the program sits in that sync."""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The signals at which the file being written keeps what it holds whole.
KEEPING = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
TIMEOUT = 60


class Failed(Exception):
    pass


def preload(env, bindir, library):
    """env with the build's `library` (of its bin folder) preloaded.  The
    library is named bare and found on the library path, which a folder name
    with a blank cannot break (LD_PRELOAD splits at blanks)."""
    env = dict(env)
    env["LD_PRELOAD"] = library
    env["LD_LIBRARY_PATH"] = os.pathsep.join(
        p for p in (str(bindir), env.get("LD_LIBRARY_PATH")) if p)
    env["ASAN_OPTIONS"] = ":".join(
        o for o in (env.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)
    return env


def preloaded(env, bindir, note):
    """env with the slow sync preloaded: its wait longer than any test runs
    (the signal ends it), the descriptor it syncs written to the file
    `note`."""
    env = preload(env, bindir, "libslowsync.so")
    env["SLOW_SYNC_SECONDS"] = str(10 * TIMEOUT)
    env["SLOW_SYNC_NOTE"] = str(note)
    return env


def temporary_of(output, target):
    """Whether `target`, a path a descriptor is open on, is a hidden
    temporary name of OUTPUT (".NAME.<process>-<n>.part")."""
    out = Path(output).resolve()
    t = Path(target)
    return (t.parent == out.parent and t.name.startswith("." + out.name + ".")
            and t.name.endswith(".part"))


def wait_in_sync(proc, note, output):
    """Until the program `proc` waits in its slow sync of OUTPUT's temporary
    file: the note names a descriptor open on that file, and the program
    sleeps in a system call (where /proc shows it: the same call seen twice,
    50 ms apart)."""
    pid = proc.pid
    deadline = time.time() + TIMEOUT
    fd = None
    while fd is None:
        if proc.poll() is not None:
            raise Failed(f"the program ended (status {proc.returncode}) before it synced {output}")
        if time.time() > deadline:
            raise Failed(f"the program never synced {output} within {TIMEOUT} s")
        text = Path(note).read_text() if Path(note).exists() else ""
        if text.endswith("\n"):
            fd = int(text.split()[0])
        else:
            time.sleep(0.02)
    try:
        target = os.readlink(f"/proc/{pid}/fd/{fd}")
    except OSError as e:
        raise Failed(f"the synced descriptor {fd} is not open: {e}") from e
    if not temporary_of(output, target):
        raise Failed(f"the first file synced is {target}, not a temporary file of {output}")
    syscall = Path(f"/proc/{pid}/syscall")
    last = None
    while True:
        try:
            fields = syscall.read_text().split()
        except OSError:
            return  # not shown: the note alone tells that the call has begun
        now = fields[0] if fields and fields[0].isdigit() else None
        if now is not None and now == last:
            return
        if time.time() > deadline:
            raise Failed("the program never waited in its sync")
        last = now
        time.sleep(0.05)

def names():
    return sorted(n for n in os.listdir(".") if not n.startswith("_std"))


def default_signals():
    """The signals at their default action in the program, even where this
    test was started with some ignored (in the background); no core file."""
    for s in KEEPING:
        signal.signal(s, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_once(argv, output, sig, bindir):
    """One run ended by `sig` during the sync: its status, standard output
    and standard error."""
    with tempfile.TemporaryDirectory() as tmp:
        note = Path(tmp) / "synced"
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, preexec_fn=default_signals,
                                env=preloaded(os.environ, bindir, note))
        try:
            wait_in_sync(proc, note, output)
            proc.send_signal(sig)
            out, err = proc.communicate(timeout=TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
    return proc.returncode, out, err


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    want_out = Path(sys.argv[1]).read_bytes()
    want_table = None if sys.argv[2] == "-" else Path(sys.argv[2]).read_bytes()
    output, argv = sys.argv[3], sys.argv[4:]
    program = shutil.which(argv[0])
    if program is None:
        sys.exit(f"no program {argv[0]} on PATH")
    bindir = Path(program).parent
    failures = []
    for sig in KEEPING:
        name = signal.Signals(sig).name
        if os.path.lexists(output):
            os.unlink(output)
        before = names()
        try:
            status, out, err = run_once(argv, output, sig, bindir)
        except Failed as e:
            failures.append(f"{name}: {e}")
            continue
        if status != -sig:
            failures.append(f"{name}: exit status {status}, not ended by the signal")
        if err:
            failures.append(f"{name}: standard error {err.decode(errors='replace')!r}")
        if out != want_out:
            failures.append(f"{name}: standard output\n{out.decode(errors='replace')}"
                            f"expected\n{want_out.decode(errors='replace')}")
        if want_table is None:
            if os.path.lexists(output):
                failures.append(f"{name}: {output} exists")
        elif not os.path.isfile(output) or Path(output).read_bytes() != want_table:
            got = Path(output).read_bytes().decode(errors="replace") if os.path.isfile(output) else "(none)"
            failures.append(f"{name}: {output} holds\n{got}")
        want_names = sorted(before + ([output] if want_table is not None else []))
        if names() != want_names:
            failures.append(f"{name}: the folder holds {names()}, expected {want_names}")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
