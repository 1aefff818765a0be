"""A walking clock for the tests that run the programs, to find comparisons
that depend on it (a plot's time stamp, a history record's date):

    bindir = clock.programs(bindir, work)
    ...
    clock.tidy(bindir)

gives bindir itself unless the environment variable TAMBOR_CLOCK_WALK is set.
Set, it gives a folder made anew beside the work folder (WORK.clock) that
holds, for every program of bindir, a script that starts it with its clock
moved on through libfaketime (Debian package faketime), each start of a
program of the folder a minute after the one before, so that no two starts
share their minute:

    minutes          the first start at the time it is started
    midnight         the first start at 23:59:30 of the day before, the later
                     ones after midnight (the dates the harness masks: today
                     and the day before)

A second word xRATE (`midnight x60`) also makes each program's clock run RATE
times as fast from its start, so that the minute changes within one run (its
sleeps and timeouts shortened as much).

A harness that makes fixtures with the programs before the run a test is
about asks programs(bindir, work, before=N) and calls restart(bindir) just
before that run: the starts before it are counted from N minutes before the
walk's first, and that run is the first (at midnight the last start of the
day before).

The other files of bindir (the libraries some tests preload) are linked into
the folder, so that a test that finds its programs on PATH finds them there
too.  The scripts use shell builtins only and write no data, so the programs
keep their process (the script ends by exec) and their limits, and every
start makes the same system calls (a tracer that counts them finds a
program's own in the same places at every run); only the clocks move.  A
program started without one of the descriptors 0, 1 and 2 is started with
its own clock, as libfaketime would open its shared memory on that
descriptor.  libfaketime leaves that shared memory behind when a program ends
by a signal; tidy() removes what the programs of the folder left.  Without
libfaketime programs() raises Unavailable.  The libraries of a sanitizer
build must come first, so the walk is for the plain build.
"""
import datetime
import glob
import os
import re
import shlex
import shutil
from pathlib import Path

VARIABLE = "TAMBOR_CLOCK_WALK"

# Each start is numbered by the names already in .starts/ and adds its own
# (starts at the same moment may share a number, and so a minute), and notes
# its process in .pids/.  Nothing fails on the way (the shell would say so on
# standard error), so every start makes the same system calls.
SCRIPT = """#!/bin/sh
# {name} started with its clock moved on: a minute later than the start before.
closed=
for fd in 0 1 2; do
  [ -e /proc/self/fd/$fd ] || {{ closed="$closed $fd"; eval "exec $fd<>/dev/null"; }}
done
count() {{ if [ -e "$1" ]; then n=$#; else n=0; fi; }}
count {folder}/.starts/*
true > {folder}/.starts/$n
true > {folder}/.pids/$$
read first base < {folder}/.walk
off=$((base + 60 * (n - first)))
case $off in -*) ;; *) off="+$off" ;; esac
for fd in $closed; do eval "exec $fd>&-"; done
if [ -z "$closed" ]; then
  if [ -e /dev/shm/faketime_shm_$$ ] || [ -e /dev/shm/sem.faketime_sem_$$ ]; then
    rm -f /dev/shm/faketime_shm_$$ /dev/shm/sem.faketime_sem_$$
  fi
  export FAKETIME="$off{rate}" FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
  export LD_PRELOAD={library}${{LD_PRELOAD:+:$LD_PRELOAD}}
fi
exec {program} "$@"
"""


def library():
    """The path of libfaketime, None when it is not installed."""
    for pattern in ("/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1",
                    "/usr/local/lib/faketime/libfaketime.so.1"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    return None


class Unavailable(Exception):
    """The walk is asked for, but libfaketime is not installed."""


def walk():
    """(seconds the walk's first start is moved on, counted from now;
    " xRATE" or ""), from the variable; None when it is not set."""
    value = os.environ.get(VARIABLE, "").split()
    if not value:
        return None
    if value[0] not in ("minutes", "midnight") or len(value) > 2 or \
            (len(value) == 2 and not re.fullmatch(r"x[0-9]+", value[1])):
        raise RuntimeError(f"{VARIABLE}={os.environ[VARIABLE]!r}: minutes or midnight, then xRATE if any")
    base = 0
    if value[0] == "midnight":
        now = datetime.datetime.now()
        first = datetime.datetime.combine(now.date(), datetime.time()) - datetime.timedelta(seconds=30)
        base = int((first - now).total_seconds())
    return base, f" {value[1]}" if len(value) == 2 else ""


def programs(bindir, work, before=0):
    """bindir, or the folder of its programs with the walking clock (see
    above) when TAMBOR_CLOCK_WALK asks for it, the first start `before`
    minutes before the walk's first."""
    moved = walk()
    if moved is None:
        return bindir
    lib = library()
    if lib is None:
        raise Unavailable(f"{VARIABLE} is set, but libfaketime is not installed (Debian package faketime)")
    base, rate = moved
    folder = Path(f"{work}.clock")
    if folder.exists():
        tidy(folder)
        shutil.rmtree(folder)
    (folder / ".starts").mkdir(parents=True)
    (folder / ".pids").mkdir()
    (folder / ".walk").write_text(f"{before} {base}\n")
    for entry in sorted(Path(bindir).iterdir()):
        target = folder / entry.name
        if entry.is_file() and os.access(entry, os.X_OK) and ".so" not in entry.name:
            target.write_text(SCRIPT.format(name=entry.name, folder=shlex.quote(str(folder)), rate=rate,
                                            library=shlex.quote(lib),
                                            program=shlex.quote(str(entry))))
            target.chmod(0o755)
        else:
            target.symlink_to(entry)
    return folder


def restart(bindir):
    """The next start of a program of a walking clock's folder is the walk's
    first, its time reckoned from now; nothing for the build's own bin
    folder."""
    folder = Path(bindir)
    if (folder / ".walk").exists():
        base = walk()[0]
        (folder / ".walk").write_text(f"{len(os.listdir(folder / '.starts'))} {base}\n")


def tidy(bindir):
    """Removes the shared memory that libfaketime left behind for the
    programs of a walking clock's folder that have ended; nothing for the
    build's own bin folder."""
    pids = Path(bindir) / ".pids"
    if not pids.is_dir():
        return
    for pid in os.listdir(pids):
        if not os.path.exists(f"/proc/{pid}"):
            for name in (f"faketime_shm_{pid}", f"sem.faketime_sem_{pid}"):
                try:
                    os.unlink(f"/dev/shm/{name}")
                except FileNotFoundError:
                    pass
            os.unlink(pids / pid)
