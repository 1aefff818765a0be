#!/usr/bin/env python3
"""interrupt.py PROMPT OUTPUT PROGRAM ARGS...: runs the program until it waits
at the first prompt ending in PROMPT, checks that the file OUTPUT is being
written under its hidden temporary name, sends it a signal, and checks that it
ended by that signal and left only the files that were there before it
started."""
import os
import signal
import subprocess
import sys


def names():
    return sorted(n for n in os.listdir(".") if not n.startswith("_std"))


def default_signals():
    for s in (signal.SIGTERM, signal.SIGINT):
        signal.signal(s, signal.SIG_DFL)


def interrupt(prompt, output, argv, sig):
    before = names()
    # The signals take their default action in the program, even where this
    # test was started with them ignored (the program keeps an ignored signal
    # ignored, as a run in the background wants).
    p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         preexec_fn=default_signals)
    seen = b""
    while not seen.endswith(prompt):
        c = p.stdout.read(1)
        if not c:
            sys.exit(f"{argv[0]} ended before its first prompt:\n{seen.decode()}")
        seen += c
    during = [n for n in names() if n not in before]
    if len(during) != 1 or not during[0].startswith("." + output + "."):
        sys.exit(f"at the prompt the new files are {during}, expected one temporary output")
    p.send_signal(sig)
    status = p.wait()
    if status != -sig:
        sys.exit(f"{argv[0]} ended with status {status} after signal {sig}")
    if names() != before:
        sys.exit(f"after signal {sig} the folder holds {names()}, expected {before}")


for s in (signal.SIGTERM, signal.SIGINT):
    interrupt(sys.argv[1].encode(), sys.argv[2], sys.argv[3:], s)
