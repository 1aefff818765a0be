#!/usr/bin/env python3
"""Runs a plotting program on a real X window under a private Xvfb and keeps screenshots.

    xwindow_run.py --program mutrace --bin BIN --input TABLE --work DIR --name NAME
                   [--device-answer ANS] [--hardcopy] [args...]
    xwindow_run.py --program mufit --bin BIN --input PROFILE --work DIR --name NAME

mutrace plots TABLE (copied into DIR as galaxy.prf) on the screen; once it
waits at the command prompt with its window shown, the window is captured into
DIR/NAME.png.  With --hardcopy, "h" then writes mutrace.ps and opens a new
window, "p" draws the plot there again, and that window is captured into
DIR/NAME-after-hardcopy.png.

mufit is started with the device argument "xwin" and reads PROFILE (copied
into DIR as galaxy.pr); once it waits at the command prompt with its window
shown, the window is captured into DIR/NAME.png.  Then "k" 12 plots the
ellipticity profile in a new window, captured into DIR/NAME-ellipticity.png,
and "h" writes the hardcopy mufit.ps and opens the screen again.

Then "q" ends the run, which must end with status 0 and the expected end of
the dialogue.  With --lose-display HOW the X display goes away instead, while
the program waits at its command prompt after the hardcopy: its window's
client cut off (window_killed, as xdotool windowkill does), or the server
ended by SIGTERM (server_terminated) or SIGKILL (server_killed).  Then "h"
asks for a hardcopy: the run must end with status 1 and a last line on
standard error that names the lost display, with the hardcopy written before
as it was and no temporary file left.  Each screenshot must hold a drawn plot (a share of dark pixels
in the window).  Exit 0 passed, 1 failed, 77 skipped (no X server could be
started, or a tool is missing).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import clock  # noqa: E402
from xserver import capture_window, start_xvfb, stop_xvfb, waits_on_stdin  # noqa: E402

SKIP = 77


class Session:
    """The running program, what it is sent, and what went wrong so far."""

    def __init__(self, prog, env, work, name, least_dark):
        self.prog, self.env, self.work, self.name = prog, env, work, name
        self.least_dark = least_dark
        self.failures = []

    def send(self, text):
        self.prog.stdin.write(text.encode())
        self.prog.stdin.flush()

    def capture(self, suffix=""):
        problem = capture_window(self.prog, self.env, self.work / f"{self.name}{suffix}.png",
                                 self.least_dark)
        if problem:
            self.failures.append(problem)

    def expect_postscript(self, name):
        ps = self.work / name
        if not ps.exists() or not ps.read_bytes().startswith(b"%!PS"):
            self.failures.append(f"the hardcopy {name} was not written")


def mutrace_session(s, a):
    """mutrace's plot, and with --hardcopy a hardcopy and the plot again on a
    new window; returns the expected end of the dialogue."""
    s.send("y\n" + (a.device_answer + "\n" if a.device_answer is not None else ""))
    s.capture()
    if a.hardcopy and not s.failures:
        s.send("h\n")
        time.sleep(0.5)  # the old window goes before the new one comes
        s.send("p\n")
        time.sleep(0.5)
        s.capture("-after-hardcopy")
        s.expect_postscript("mutrace.ps")
    end = "Max. # of data points =  50\n\n"
    if a.device_answer is not None:
        end += "Graphics device/type (? to see list, default /xw): "
    return end + "command: " * (3 if a.hardcopy else 1)


def mufit_session(s, a):
    """mufit's plot, the ellipticity plot on a new window and a hardcopy;
    returns the expected end of the dialogue."""
    s.send("\ngalaxy\n")
    s.capture()
    if not s.failures:
        s.send("k\n12\n")
        time.sleep(0.5)  # the old window goes before the new one comes
        s.capture("-ellipticity")
    if not s.failures:
        s.send("h\n\n")
        time.sleep(0.5)
        deadline = time.time() + 30
        while time.time() < deadline and not waits_on_stdin(s.prog.pid):
            time.sleep(0.1)
        s.expect_postscript("mufit.ps")
    return ('kind = command: Output file <mufit.ps                                > : '
            ' Type "p" for re-plot\ncommand: ')


# Per program: the input's name in the work folder, the arguments before the
# command line's own, the least dark share of a plot, and the session.
PROGRAMS = {
    "mutrace": ("galaxy.prf", ["galaxy"], 0.005, mutrace_session),
    "mufit": ("galaxy.pr", ["xwin"], 0.002, mufit_session),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True, choices=sorted(PROGRAMS))
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--input", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--name", required=True)
    ap.add_argument("--device-answer", default=None)
    ap.add_argument("--hardcopy", action="store_true")
    ap.add_argument("--lose-display", choices=["window_killed", "server_terminated", "server_killed"])
    ap.add_argument("args", nargs="*")
    a = ap.parse_args()
    input_name, first_args, least_dark, session = PROGRAMS[a.program]

    for tool in ("xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is missing")
            return SKIP
    work = a.work.resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    shutil.copy(a.input, work / input_name)
    bindir = clock.programs(a.bin.resolve(), work)  # the build's, unless the clock is to walk

    xvfb, display = start_xvfb(work)
    if xvfb is None:
        print("SKIPPED: no X server could be started")
        return SKIP
    env = dict(os.environ, DISPLAY=display, LC_ALL="C")
    failures = []
    prog = None
    try:
        prog = subprocess.Popen([str(bindir / a.program)] + first_args + a.args, cwd=work,
                                env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        s = Session(prog, env, work, a.name, least_dark)
        expected_end = session(s, a)
        failures = s.failures
        if a.lose_display and not failures:
            failures = lose_display(s, a, xvfb, display)
            return report(failures)
        out, err = prog.communicate(b"q\n", timeout=30)
        stdout = out.decode(errors="replace")
        stderr = err.decode(errors="replace")
        (work / "_stdout").write_text(stdout)
        (work / "_stderr").write_text(stderr)
        if prog.returncode != 0:
            failures.append(f"exit status {prog.returncode}\n{stderr}")
        if not failures and not stdout.endswith(expected_end):
            failures.append("the dialogue differs:\n" + stdout)
    except subprocess.TimeoutExpired:
        failures.append(f"{a.program} did not end after \"q\"")
    finally:
        if prog is not None and prog.poll() is None:
            prog.kill()
            prog.wait()
        stop_xvfb(xvfb)
        clock.tidy(bindir)

    return report(failures)


def report(failures):
    if failures:
        print("FAILED\n" + "\n".join(failures))
        return 1
    print("passed")
    return 0


def lose_display(s, a, server, display):
    """The display taken away at the command prompt, then "h": the run must
    end with status 1 and the line naming the display, the hardcopy written
    before as it was, no temporary file left."""
    hardcopy = s.work / f"{a.program}.ps"
    before = hardcopy.read_bytes() if hardcopy.exists() else None
    if before is None:
        return ["no hardcopy was written before the display went away"]
    deadline = time.time() + 30
    while time.time() < deadline and not waits_on_stdin(s.prog.pid):
        time.sleep(0.1)
    if a.lose_display == "window_killed":
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^giza$"], env=s.env,
                                stdout=subprocess.PIPE, timeout=30).stdout.split()
        if not window:
            return ["no window to kill"]
        subprocess.run(["xdotool", "windowkill", window[0]], env=s.env, timeout=30)
    else:
        server.send_signal(signal.SIGTERM if a.lose_display == "server_terminated" else signal.SIGKILL)
        server.wait(timeout=30)
    time.sleep(0.5)
    answers = b"h\n" + (b"\n" if a.program == "mufit" else b"")
    try:
        out, err = s.prog.communicate(answers, timeout=30)
    except subprocess.TimeoutExpired:
        return [f"{a.program} went on after the display was lost"]
    stderr = err.decode(errors="replace")
    (s.work / "_stdout").write_text(out.decode(errors="replace"))
    (s.work / "_stderr").write_text(stderr)
    failures = []
    if s.prog.returncode != 1:
        failures.append(f"exit status {s.prog.returncode}, not 1\n{stderr}")
    line = f"{a.program}: the X display {display} was lost (the window was closed or the X server ended)"
    if stderr.splitlines()[-1:] != [line]:
        failures.append(f"the last line on standard error is not {line!r}:\n{stderr}")
    if not hardcopy.exists() or hardcopy.read_bytes() != before:
        failures.append(f"{hardcopy.name} changed")
    left = [n for n in os.listdir(s.work) if n.startswith(".")]
    if left:
        failures.append(f"files left behind: {left}")
    return failures


if __name__ == "__main__":
    sys.exit(main())
