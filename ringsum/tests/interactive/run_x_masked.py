#!/usr/bin/env python3
"""The interactive mode of ringsum in a real X window on images with
undefined (NaN) pixels: the sample galaxy with its sky box all undefined,
then with one undefined row across the background ring of a star, then as
16-bit integers with one BLANK pixel in the ring of a constant background.

Each session answers the questions on standard input and clicks the star at
(45.3, 120.4) with xdotool; its console output and aperture table must equal
masked/SESSION/stdout and masked/SESSION/TABLE.  The window is mapped once
with ringsum_xmap, as in run_x.py.

Exit status: 0 passed, 1 failed, 77 skipped (no X server could be started).
"""
import argparse
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from run_x import (ASK_LEVELS, ASK_OBJECT, LOCATE, TIMEOUT, Program, calibrate, click,  # noqa: E402
                   compare, find_window, fresh_work, with_x_server)

GALAXY = HERE.parents[2] / "demo" / "data" / "galaxy.fits"
NX, NY = 256, 256
STAR = (45.3, 120.4)
KEYS = ["OBJECT='SAMPLE GALAXY'", "CDELT1=-1.1111111E-04", "EXPTIME=600.0"]

# name: the undefined pixels of its image, and the dialogue: ("wait", text,
# how many times it must have appeared), ("answer", line), ("click", xy).
SESSIONS = {
    # No number in the sky box: the levels of a refused window; typed levels
    # then show the image, and the star is measured where it is clicked.
    "sky_box": {
        "nan": [(i, j) for j in range(31, 91) for i in range(31, 91)],
        "dialogue": [("wait", ASK_LEVELS, 1), ("answer", "n"), ("wait", "z1,z2 = ", 1),
                     ("answer", "90 130"), ("wait", ASK_LEVELS, 2), ("answer", ""),
                     ("wait", ASK_OBJECT, 1), ("answer", "4"), ("wait", LOCATE, 1),
                     ("click", STAR), ("wait", ASK_OBJECT, 2), ("answer", "0")],
    },
    # Row 110 undefined: the aperture of 4 arcseconds reaches it with its
    # background ring and is written as a flagged error record.
    "row": {
        "nan": [(i, 110) for i in range(1, NX + 1)],
        "dialogue": [("wait", ASK_LEVELS, 1), ("answer", ""), ("wait", ASK_OBJECT, 1),
                     ("answer", "4"), ("wait", LOCATE, 1), ("click", STAR),
                     ("wait", ASK_OBJECT, 2), ("answer", "0")],
    },
    # A 16-bit image with one BLANK pixel in the background ring of the
    # smallest aperture, whose few ring pixels give a constant background.
    "blank_constant": {
        "nan": [(47, 120)],
        "options": ["--bitpix", "16", "--scale", "0.5", "8000", "--key", "BLANK=-32768"],
        "dialogue": [("wait", ASK_LEVELS, 1), ("answer", ""), ("wait", ASK_OBJECT, 1),
                     ("answer", "1"), ("wait", LOCATE, 1), ("click", STAR),
                     ("wait", ASK_OBJECT, 2), ("answer", "0")],
    },
}


def make_image(name, spec, work, env):
    args = ["fitsmake", name, str(NX), str(NY), "--from", str(GALAXY), *spec.get("options", [])]
    for key in KEYS:
        args += ["--key", key]
    for i, j in spec["nan"]:
        args += ["--set", str(i), str(j), "nan"]
    subprocess.run(args, cwd=work, env=env, check=True)


def session(name, spec, bindir, work, env, to_window):
    make_image(f"{name}.fits", spec, work, env)
    program = Program([str(bindir / "ringsum"), name, "yes", "2.0", "yes"], work, env)
    window = None
    for step in spec["dialogue"]:
        if step[0] == "wait":
            program.wait_for(step[1], step[2])
        elif step[0] == "answer":
            program.answer(step[1])
        else:
            window = window or find_window(env)
            click(env, program, window, to_window(step[1]))
    program.proc.stdin.close()
    status = program.proc.wait(timeout=TIMEOUT)
    program.reader.join(timeout=5)
    return status, program.text(), program.proc.stderr.read().decode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    args = ap.parse_args()
    bindir, work = args.bin.resolve(), args.work.resolve()
    bindir, env = fresh_work(bindir, work)

    def sessions(failures, server):
        to_window = calibrate(bindir, work, env, failures, NX, NY)
        for name, spec in SESSIONS.items():
            status, out, err = session(name, spec, bindir, work, env, to_window)
            (work / f"{name}.stdout").write_text(out)
            (work / f"{name}.stderr").write_text(err)
            if status != 0:
                failures.append(f"{name}: exit status {status}\n{err}")
            if err:
                failures.append(f"{name}: standard error not empty:\n{err}")
            expected = HERE / "masked" / name
            compare(f"{name} stdout", (expected / "stdout").read_text(), out, failures)
            table = work / f"{name}.fits.ap"
            compare(f"{name} table", (expected / "table").read_text(),
                    table.read_text() if table.exists() else "", failures)

    return with_x_server(work, env, sessions)

if __name__ == "__main__":
    sys.exit(main())
