#!/usr/bin/env python3
"""inject.py ANSWERS OUTPUT PROGRAM ARGS...: runs the program with the answers
of the file ANSWERS under strace, once as it stands and then once for each
failure injected into the system calls that write OUTPUT: its first and its
last writes, each sync and each close of its temporary file, each failing with
"No space left on device" and with "Input/output error" (a close with the
second only).  A file appearing under OUTPUT's name just before it takes it
(the rename refusing with "File exists") must end the run with status 1,
the folder as it was; a file system without a rename that refuses to replace
(EINVAL) must still give OUTPUT its name.  With --lost-last-write, also a run whose last write of the
file the system reports done without making it: the file is then shorter than
its header declares, and the run must end as with a failure, saying so.

The plain run must end with status 0 and OUTPUT written, and it must have
synced the temporary file through the descriptor that wrote it, before closing
that, and before giving the file its name; the temporary name is opened once
only (when the file is created).  Every run with a failure
must end with status 1, its last line on standard error naming the system's
reason, and leave the folder as it was before.  Exits with 77 (skipped) when
strace cannot trace a program here."""
import errno
import os
import re
import shutil
import subprocess
import sys
import tempfile

TRACED = "openat,write,fsync,fdatasync,close,rename,renameat2,link"
LAST_WRITES = 4
SKIP = 77


def names():
    return sorted(n for n in os.listdir(".") if not n.startswith("_std"))


def environment():
    # The leak checker of a sanitizer build cannot run under a tracer.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(o for o in (env.get("ASAN_OPTIONS"), "detect_leaks=0") if o)
    return env


def traced(strace_args, argv, answers):
    with open(answers, "rb") as stdin:
        return subprocess.run(["strace"] + strace_args + ["--"] + argv, stdin=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment())


CALL = re.compile(r'^(\w+)\((.*)\)\s+= (-?\d+)')


def calls_on_temp(log, output):
    """The system calls on the temporary file of OUTPUT in a trace: for each,
    its name and its number among the calls of that name (counted from 1, as
    strace's `when` counts them), in the order made; whether the file was
    synced, through the descriptor that wrote it before that was closed,
    before it took its name; and how often the temporary name was opened."""
    temp = re.compile(r'"(?:.*/)?\.' + re.escape(os.path.basename(output)) + r'\.[^"/]*\.part[^"/]*"')
    counts, fds, written, on_temp, sizes = {}, set(), set(), [], {}
    synced = renamed_after_sync = False
    opened = 0
    for line in log.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        name, args, result = m.group(1), m.group(2), int(m.group(3))
        counts[name] = counts.get(name, 0) + 1
        first = args.split(",", 1)[0].strip()
        if name == "openat" and temp.search(args) and result >= 0:
            fds.add(result)
            opened += 1
        elif name in ("write", "fsync", "fdatasync", "close") and first.isdigit() and int(first) in fds:
            fd = int(first)
            on_temp.append((name, counts[name]))
            if name == "write":
                written.add(fd)
                sizes[counts[name]] = result
            synced = synced or (name in ("fsync", "fdatasync") and fd in written)
            if name == "close":
                fds.discard(fd)
                written.discard(fd)
        elif name in ("rename", "renameat2", "link") and temp.search(args) and result == 0:
            renamed_after_sync = synced
            on_temp.append((name, counts[name]))
    return on_temp, renamed_after_sync, opened, sizes


def injections(on_temp):
    writes = [n for name, n in on_temp if name == "write"]
    chosen = sorted(set(writes[:1] + writes[-LAST_WRITES:]))
    points = [("write", n, e) for n in chosen for e in (errno.ENOSPC, errno.EIO)]
    points += [(name, n, e) for name, n in on_temp if name in ("fsync", "fdatasync")
               for e in (errno.ENOSPC, errno.EIO)]
    points += [(name, n, errno.EIO) for name, n in on_temp if name == "close"]
    return points


def main():
    args = sys.argv[1:]
    lost_write = args[:1] == ["--lost-last-write"]
    if lost_write:
        args = args[1:]
    answers, output, argv = os.path.abspath(args[0]), args[1], args[2:]
    argv[0] = shutil.which(argv[0]) or argv[0]
    if shutil.which("strace") is None or subprocess.run(
            ["strace", "-o", "/dev/null", "true"], capture_output=True).returncode != 0:
        print("strace cannot trace a program here")
        sys.exit(SKIP)

    before = names()
    with tempfile.TemporaryDirectory() as logs:
        log = os.path.join(logs, "trace")
        plain = traced(["-o", log, "-e", "trace=" + TRACED], argv, answers)
        if plain.returncode != 0 or not os.path.exists(output):
            sys.exit(f"the plain run ended with {plain.returncode}, {output} "
                     f"{'written' if os.path.exists(output) else 'not written'}:\n{plain.stderr.decode()}")
        with open(log) as f:
            on_temp, synced, opened, sizes = calls_on_temp(f.read(), output)
    os.remove(output)
    if not any(name == "write" for name, _ in on_temp):
        sys.exit(f"no write to the temporary file of {output} was seen")
    if not synced:
        sys.exit(f"the temporary file of {output} took its name without being synced "
                 "through the descriptor that wrote it, before that was closed")
    if opened != 1:
        sys.exit(f"the temporary file of {output} was opened by its name {opened} times, expected once")

    points = injections(on_temp)
    for name, n, code in points:
        how = f"{os.strerror(code)} injected into {name} number {n}"
        run = traced(["-o", "/dev/null", "-e", "trace=" + name,
                      "-e", f"inject={name}:error={errno.errorcode[code]}:when={n}"], argv, answers)
        stderr = run.stderr.decode(errors="replace")
        last = stderr.rstrip("\n").rsplit("\n", 1)[-1]
        if run.returncode != 1 or not last.endswith(": " + os.strerror(code)):
            sys.exit(f"with {how} the run ended with {run.returncode} and said:\n{stderr}")
        if names() != before:
            sys.exit(f"with {how} the folder holds {names()}, expected {before}")
    # Taking its name: a file of that name that appeared meanwhile is never
    # replaced (the run fails); a file system without the rename
    # that refuses to replace gets a second link and the removal of the first.
    renamed = [n for name, n in on_temp if name == "renameat2"]
    if not renamed:
        sys.exit(f"the temporary file of {output} took its name without a rename that refuses to replace")
    if renamed:
        n = renamed[-1]
        run = traced(["-o", "/dev/null", "-e", "trace=renameat2",
                      "-e", f"inject=renameat2:error=EEXIST:when={n}"], argv, answers)
        stderr = run.stderr.decode(errors="replace")
        if run.returncode != 1:
            sys.exit(f"with a file appearing under its name the run ended with {run.returncode} and said:\n{stderr}")
        if names() != before:
            sys.exit(f"with a file appearing under its name the folder holds {names()}, expected {before}")
        run = traced(["-o", "/dev/null", "-e", "trace=renameat2",
                      "-e", f"inject=renameat2:error=EINVAL:when={n}"], argv, answers)
        if run.returncode != 0 or names() != sorted(before + [output]):
            sys.exit(f"without a rename that refuses to replace the run ended with {run.returncode}, "
                     f"the folder holding {names()}:\n{run.stderr.decode(errors='replace')}")
        os.remove(output)
        print("name taken meanwhile: refused; linked where the rename cannot refuse")
    if lost_write:
        # The last write, which reaches the end of the file, reported done by
        # the system but never made: the file is shorter than its header
        # declares, and must not take its name.
        n = max(n for name, n in on_temp if name == "write")
        how = f"write number {n} lost"
        run = traced(["-o", "/dev/null", "-e", "trace=write",
                      "-e", f"inject=write:retval={sizes[n]}:when={n}"], argv, answers)
        stderr = run.stderr.decode(errors="replace")
        if run.returncode != 1 or "its header declares" not in stderr:
            sys.exit(f"with {how} the run ended with {run.returncode} and said:\n{stderr}")
        if names() != before:
            sys.exit(f"with {how} the folder holds {names()}, expected {before}")
        print(f"{how}: refused")
    print(f"{len(points)} failures injected: " + ", ".join(f"{name} {n} {errno.errorcode[c]}" for name, n, c in points))


main()
