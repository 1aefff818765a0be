#!/usr/bin/env python3
"""at_prompt.py EXPECTED ANSWERS ACTION END PROGRAM ARGS...: a session whose
folder changes while it waits for an answer.  The program is given ANSWERS
("\\n" ends a line); once it waits for its next answer (plot_session.py), the
shell command ACTION runs in the current folder (`mkdir m.ps`: a folder takes
the name of a plot file not yet written), and the program is then given END
and its input ends.  Its standard output, standard error and exit status must
be what the files stdout, stderr and status (0 when absent) of the folder
EXPECTED hold."""
import difflib
import os
import subprocess
import sys

from plot_session import start


def differences(label, want, got):
    if want == got:
        return []
    diff = difflib.unified_diff(want.decode(errors="replace").splitlines(keepends=True),
                                got.decode(errors="replace").splitlines(keepends=True),
                                f"expected {label}", f"actual {label}")
    return [f"{label} differs:\n" + "".join(diff)]


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    expected, answers, action, end, argv = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]

    def want(name, default):
        path = os.path.join(expected, name)
        if not os.path.exists(path):
            return default
        with open(path, "rb") as f:
            return f.read()

    p, reader, out = start(argv, answers.replace("\\n", "\n").encode())
    done = subprocess.run(["sh", "-c", action])
    if done.returncode != 0:
        p.kill()
        sys.exit(f"the action {action!r} failed with status {done.returncode}")
    p.stdin.write(end.replace("\\n", "\n").encode())
    p.stdin.close()
    status = p.wait()
    reader.join()
    status = 128 - status if status < 0 else status
    failures = differences("stdout", want("stdout", b""), b"".join(out))
    failures += differences("stderr", want("stderr", b""), p.stderr.read())
    if status != int(want("status", b"0")):
        failures.append(f"exit status {status}, expected {int(want('status', b'0'))}")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
