#!/usr/bin/env python3
"""Runs mutrace on a real X window under a private Xvfb and keeps a screenshot.

    xwindow_run.py --bin BIN --table TABLE --work DIR --name NAME [--device-answer ANS]
                   [--hardcopy] [args...]

The program plots TABLE (copied into DIR as galaxy.prf) on the screen; once it
waits at the command prompt with its window shown, the window is captured into
DIR/NAME.png, and the screenshot must hold a drawn plot (a share of dark pixels
in the window).  With --hardcopy, "h" then writes mutrace.ps and opens a new
window, "p" draws the plot there again, and that window is captured into
DIR/NAME-after-hardcopy.png.  Then "q" ends the run, which must end with
status 0 and print the expected dialogue.  Exit 0 passed, 1 failed, 77 skipped (no X server
could be started, or a tool is missing).
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from xserver import capture_window, start_xvfb, stop_xvfb  # noqa: E402

SKIP = 77


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--table", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--name", required=True)
    ap.add_argument("--device-answer", default=None)
    ap.add_argument("--hardcopy", action="store_true")
    ap.add_argument("args", nargs="*")
    a = ap.parse_args()

    for tool in ("xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is missing")
            return SKIP
    work = a.work.resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    shutil.copy(a.table, work / "galaxy.prf")

    xvfb, display = start_xvfb(work)
    if xvfb is None:
        print("SKIPPED: no X server could be started")
        return SKIP
    env = dict(os.environ, DISPLAY=display, LC_ALL="C")
    failures = []
    prog = None
    try:
        prog = subprocess.Popen([str(a.bin.resolve() / "mutrace"), "galaxy"] + a.args, cwd=work, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        answers = "y\n" + (a.device_answer + "\n" if a.device_answer is not None else "")
        prog.stdin.write(answers.encode())
        prog.stdin.flush()

        def capture(shot):
            problem = capture_window(prog, env, shot, 0.005)
            if problem:
                failures.append(problem)

        capture(work / f"{a.name}.png")
        if a.hardcopy and not failures:
            prog.stdin.write(b"h\n")
            prog.stdin.flush()
            time.sleep(0.5)  # the old window goes before the new one comes
            prog.stdin.write(b"p\n")
            prog.stdin.flush()
            time.sleep(0.5)
            capture(work / f"{a.name}-after-hardcopy.png")
            ps = work / "mutrace.ps"
            if not ps.exists() or not ps.read_bytes().startswith(b"%!PS"):
                failures.append("the hardcopy mutrace.ps was not written")

        out, err = prog.communicate(b"q\n", timeout=30)
        stdout = out.decode(errors="replace")
        stderr = err.decode(errors="replace")
        (work / "_stdout").write_text(stdout)
        (work / "_stderr").write_text(stderr)
        if prog.returncode != 0:
            failures.append(f"exit status {prog.returncode}\n{stderr}")
        expected_end = "Max. # of data points =  50\n\n"
        if a.device_answer is not None:
            expected_end += "Graphics device/type (? to see list, default /xw): "
        expected_end += "command: " * (3 if a.hardcopy else 1)
        if not stdout.endswith(expected_end):
            failures.append("the dialogue differs:\n" + stdout)
    except subprocess.TimeoutExpired:
        failures.append("mutrace did not end after \"q\"")
    finally:
        if prog is not None and prog.poll() is None:
            prog.kill()
            prog.wait()
        stop_xvfb(xvfb)

    if failures:
        print("FAILED\n" + "\n".join(failures))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
