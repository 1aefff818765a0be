#!/usr/bin/env python3
"""interrupt.py [--answer TEXT] PROMPT OUTPUT PROGRAM ARGS...: runs the program
until it waits at the first prompt ending in PROMPT, checks that the file
OUTPUT is being written under its hidden temporary name, and ends the run
there: once for every signal whose default action ends a process and that can
be caught, and twice by closing its standard output (then the answer TEXT, an
empty line unless given, makes it write again).  Each run must end by that
signal, or, where the program was started with SIGPIPE ignored, with status 1
and a line saying that standard output cannot be written; each must leave only
the files that were there before it started.  In a sanitizer build the faults
the sanitizer runtime reports must stay its own."""
import os
import resource
import shutil
import signal
import subprocess
import sys

# Every signal whose default action ends the process, but SIGKILL (it cannot
# be caught): those that end it plainly and those that dump a core.
ENDING = [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP,
          signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV,
          signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGTERM, signal.SIGSTKFLT,
          signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO,
          signal.SIGPWR, signal.SIGSYS]
ENDING += list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))

# The sanitizer runtime keeps the faults it reports for itself (the program
# leaves its handlers alone); in these runs it leaves them at their default
# action, so that the program's own handling is what is tried in every build.
SANITIZER_FAULTS = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE]
SANITIZER = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0"


def sanitized(program):
    with open(shutil.which(program) or program, "rb") as f:
        return b"__asan_init" in f.read()


def names():
    return sorted(n for n in os.listdir(".") if not n.startswith("_std"))


def start(argv, pipe_ignored=False, sanitizer_faults=False):
    """Starts the program with every signal at its default action (or SIGPIPE
    ignored), even where this test was started with some ignored, and no core
    file written into the folder; the sanitizer runtime of a sanitizer build
    keeps the faults it reports only with `sanitizer_faults`."""
    def prepare():
        for s in ENDING:
            signal.signal(s, signal.SIG_DFL)
        if pipe_ignored:
            signal.signal(signal.SIGPIPE, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

    env = dict(os.environ)
    if not sanitizer_faults:
        env["ASAN_OPTIONS"] = ":".join(o for o in (env.get("ASAN_OPTIONS"), SANITIZER) if o)
    return subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, preexec_fn=prepare, env=env)


def at_prompt(p, prompt, output, argv, before):
    """Reads the program's output up to the prompt and checks that only the
    temporary file of OUTPUT has appeared."""
    seen = b""
    while not seen.endswith(prompt):
        c = p.stdout.read(1)
        if not c:
            sys.exit(f"{argv[0]} ended before its first prompt:\n{seen.decode()}")
        seen += c
    during = [n for n in names() if n not in before]
    if len(during) != 1 or not during[0].startswith("." + output + "."):
        sys.exit(f"at the prompt the new files are {during}, expected one temporary output")


def left_as_before(how, before):
    if names() != before:
        sys.exit(f"after {how} the folder holds {names()}, expected {before}")


def by_signal(prompt, output, argv, sig):
    before = names()
    p = start(argv)
    at_prompt(p, prompt, output, argv, before)
    p.send_signal(sig)
    status = p.wait()
    p.stdin.close()
    p.stdout.close()
    p.stderr.close()
    if status != -sig:
        sys.exit(f"{argv[0]} ended with status {status} after signal {sig}")
    left_as_before(f"signal {sig}", before)


def by_sanitizer(prompt, output, argv, sig):
    """In a sanitizer build: a fault the sanitizer runtime handles is its own
    (its report, status 1); the program took no handler over.  The temporary
    file it then leaves is removed here."""
    before = names()
    p = start(argv, sanitizer_faults=True)
    at_prompt(p, prompt, output, argv, before)
    p.send_signal(sig)
    status = p.wait()
    stderr = p.stderr.read().decode(errors="replace")
    for f in (p.stdin, p.stdout, p.stderr):
        f.close()
    if status != 1 or "AddressSanitizer" not in stderr:
        sys.exit(f"{argv[0]} ended with status {status} after signal {sig}, not by the sanitizer:\n{stderr}")
    for n in names():
        if n not in before:
            os.remove(n)


def by_closed_output(prompt, output, argv, answer, pipe_ignored):
    before = names()
    p = start(argv, pipe_ignored)
    at_prompt(p, prompt, output, argv, before)
    p.stdout.close()
    p.stdin.write(answer + b"\n")
    p.stdin.close()
    status = p.wait()
    stderr = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    how = "its standard output closed" + (" (SIGPIPE ignored)" if pipe_ignored else "")
    if pipe_ignored:
        line = f"{os.path.basename(argv[0])}: cannot write to standard output: Broken pipe\n"
        if status != 1 or stderr != line:
            sys.exit(f"{argv[0]} ended with status {status} and {stderr!r} after {how}")
    elif status != -signal.SIGPIPE:
        sys.exit(f"{argv[0]} ended with status {status} after {how}:\n{stderr}")
    left_as_before(how, before)


def main():
    args = sys.argv[1:]
    answer = b""
    if args[0] == "--answer":
        answer, args = args[1].encode(), args[2:]
    prompt, output, argv = args[0].encode(), args[1], args[2:]
    for s in ENDING:
        by_signal(prompt, output, argv, s)
    for pipe_ignored in (False, True):
        by_closed_output(prompt, output, argv, answer, pipe_ignored)
    if sanitized(argv[0]):
        for s in SANITIZER_FAULTS:
            by_sanitizer(prompt, output, argv, s)


main()
