#!/usr/bin/env python3
"""Runs mufit on a real X window under a private Xvfb and keeps screenshots.

    xwindow_run.py --bin BIN --profile PROFILE --work DIR --name NAME

mufit is started with the device argument "xwin" and reads PROFILE (copied
into DIR as galaxy.pr); once it waits at the command prompt with its window
shown, the window is captured into DIR/NAME.png.  Then "k" 12 plots the
ellipticity profile in a new window, captured into DIR/NAME-ellipticity.png,
"h" writes the hardcopy mufit.ps and opens the screen again, and "q" ends the
run, which must end with status 0.  Each screenshot must hold a drawn plot (a
share of dark pixels in the window).  Exit 0 passed, 1 failed, 77 skipped (no
X server could be started, or a tool is missing).
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from xserver import capture_window, start_xvfb, stop_xvfb, waits_on_stdin  # noqa: E402

SKIP = 77


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--profile", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--name", required=True)
    a = ap.parse_args()

    for tool in ("xdotool", "import", "convert"):
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is missing")
            return SKIP
    work = a.work.resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    shutil.copy(a.profile, work / "galaxy.pr")

    xvfb, display = start_xvfb(work)
    if xvfb is None:
        print("SKIPPED: no X server could be started")
        return SKIP
    env = dict(os.environ, DISPLAY=display, LC_ALL="C")
    failures = []
    prog = None
    try:
        prog = subprocess.Popen([str(a.bin.resolve() / "mufit"), "xwin"], cwd=work, env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def send(text):
            prog.stdin.write(text.encode())
            prog.stdin.flush()

        def capture(shot):
            problem = capture_window(prog, env, shot, 0.002)
            if problem:
                failures.append(problem)

        send("\ngalaxy\n")
        capture(work / f"{a.name}.png")
        if not failures:
            send("k\n12\n")
            time.sleep(0.5)  # the old window goes before the new one comes
            capture(work / f"{a.name}-ellipticity.png")
        if not failures:
            send("h\n\n")
            time.sleep(0.5)
            ps = work / "mufit.ps"
            deadline = time.time() + 30
            while time.time() < deadline and not waits_on_stdin(prog.pid):
                time.sleep(0.1)
            if not ps.exists() or not ps.read_bytes().startswith(b"%!PS"):
                failures.append("the hardcopy mufit.ps was not written")

        out, err = prog.communicate(b"q\n", timeout=30)
        stdout = out.decode(errors="replace")
        stderr = err.decode(errors="replace")
        (work / "_stdout").write_text(stdout)
        (work / "_stderr").write_text(stderr)
        if prog.returncode != 0:
            failures.append(f"exit status {prog.returncode}\n{stderr}")
        expected_end = ('kind = command: Output file <mufit.ps                                > : '
                        ' Type "p" for re-plot\ncommand: ')
        if not failures and not stdout.endswith(expected_end):
            failures.append("the dialogue differs:\n" + stdout)
    except subprocess.TimeoutExpired:
        failures.append("mufit did not end after \"q\"")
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
