#!/usr/bin/env python3
"""plot_session.py OLDER WRITTEN ANSWERS END PROGRAM ARGS...: a plotting
session whose plot goes into files answered at the device question.  OLDER
names the files (separated by commas) that hold "the older plot" before every
run, WRITTEN those of them that the plot replaces.  Each run
gives the program ANSWERS ("\\n" ends a line) and waits until the program
waits for its next answer: the older files must still be as they were, and a
hidden file of the plot's must have appeared beside them.  The program is
then ended by SIGINT, SIGTERM and SIGHUP, one run each: each run must end by
its signal and leave the folder as it was.  A last run is given END and must
end with status 0, with every file of WRITTEN whole as its extension says
(PostScript ended by its trailer, PDF by "%%EOF", SVG by its closing tag, PNG
by its IEND chunk), the other older files as they were, and no hidden file
left.  plot_session.py --whole FILE... checks only that the files are whole
plot files."""
import os
import signal
import subprocess
import sys
import threading
import time

OLDER = b"the older plot\n"


def names():
    return sorted(n for n in os.listdir(".") if not n.startswith("_std"))


def waiting_for_input(pid):
    """True while the process is blocked reading its standard input (the
    system call "read" on descriptor 0), seen twice 50 ms apart."""
    for _ in range(2):
        try:
            with open(f"/proc/{pid}/syscall") as f:
                call = f.read().split()
        except OSError:
            return False
        if call[:2] != ["0", "0x0"]:
            return False
        time.sleep(0.05)
    return True


def start(argv, answers):
    """Starts the program, gives it the answers and waits until it waits for
    its next answer: the process, the thread reading its standard output and
    the list into which that thread puts what it read."""
    def prepare():
        for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(s, signal.SIG_DFL)
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, preexec_fn=prepare)
    out = []
    reader = threading.Thread(target=lambda: out.append(p.stdout.read()), daemon=True)
    reader.start()
    p.stdin.write(answers)
    p.stdin.flush()
    for _ in range(600):
        if p.poll() is not None:
            reader.join()
            sys.exit(f"{argv[0]} ended with status {p.returncode} before it waited:\n"
                     f"{b''.join(out).decode(errors='replace')}{p.stderr.read().decode(errors='replace')}")
        if waiting_for_input(p.pid):
            return p, reader, out
        time.sleep(0.05)
    p.kill()
    sys.exit(f"{argv[0]} never waited for its next answer")


def write_older(older):
    for n in older:
        with open(n, "wb") as f:
            f.write(OLDER)


def check_older(older, when):
    for n in older:
        with open(n, "rb") as f:
            if f.read() != OLDER:
                sys.exit(f"{when}, {n} no longer holds the older plot")


def whole(name):
    with open(name, "rb") as f:
        data = f.read()
    ext = name.rsplit(".", 1)[-1].lower()
    if ext in ("ps", "eps"):
        return data.startswith(b"%!PS") and b"\n%%Trailer\n" in data and data.endswith(b"%%EOF\n")
    if ext == "pdf":
        return data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF")
    if ext == "svg":
        return b"<svg" in data and data.rstrip().endswith(b"</svg>")
    if ext == "png":
        return data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(b"IEND\xaeB`\x82")
    sys.exit(f"no way to tell whether {name} is whole")


def main():
    if sys.argv[1] == "--whole":
        for n in sys.argv[2:]:
            if not whole(n):
                sys.exit(f"{n} is not a whole plot file")
        return
    older, written = sys.argv[1].split(","), sys.argv[2].split(",")
    answers, end, argv = sys.argv[3], sys.argv[4], sys.argv[5:]
    answers = answers.replace("\\n", "\n").encode()
    end = end.replace("\\n", "\n").encode()
    write_older(older)
    before = names()
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, None):
        p, reader, _ = start(argv, answers)
        check_older(older, "while the session waits")
        hidden = [n for n in names() if n not in before and n.startswith(".")]
        if not hidden or [n for n in names() if n not in before and not n.startswith(".")]:
            sys.exit(f"while the session waits the new files are {[n for n in names() if n not in before]}")
        if sig is not None:
            p.send_signal(sig)
            status = p.wait()
            reader.join()
            if status != -sig:
                sys.exit(f"{argv[0]} ended with status {status} after signal {sig}")
            check_older(older, f"after signal {sig}")
            if names() != before:
                sys.exit(f"after signal {sig} the folder holds {names()}, expected {before}")
        else:
            p.stdin.write(end)
            p.stdin.close()
            status = p.wait()
            reader.join()
            if status != 0:
                sys.exit(f"{argv[0]} ended with status {status}:\n{p.stderr.read().decode(errors='replace')}")
            if [n for n in names() if n.startswith(".")]:
                sys.exit(f"after the session the folder holds {names()}")
            for n in written:
                if not whole(n):
                    sys.exit(f"after the session {n} is not a whole plot file")
            check_older([n for n in older if n not in written], "after the session")


if __name__ == "__main__":
    main()
