#!/usr/bin/env python3
"""Runs one end-to-end case (see README.md beside this file).

Exit status: 0 passed, 1 failed, 77 skipped (no X server could be started for a
case that needs one, no private /tmp made for a case that asks for one, or its
check script exited with 77).
"""
import argparse
import datetime
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

import clock
from xserver import start_xvfb, stop_xvfb

SKIP = 77
TIMEOUT = 240


def default_masks():
    today = datetime.date.today()
    days = [today, today - datetime.timedelta(days=1)]
    masks = [(re.escape(d.strftime("%Y%m%d")), "<DATE>") for d in days]
    masks.append((r"%%CreationDate:[^\n]*", "%%CreationDate: <MASKED>"))
    return masks


def apply_masks(text, masks):
    for pattern, repl in masks:
        text = re.sub(pattern, repl, text)
    return text


def read_text(path):
    return path.read_bytes().decode("utf-8", errors="replace")


def compare(label, expected, actual, failures):
    if expected == actual:
        return
    diff = "".join(difflib.unified_diff(
        expected.splitlines(keepends=True), actual.splitlines(keepends=True),
        f"expected {label}", f"actual {label}"))
    failures.append(f"{label} differs:\n{diff}")


# The run in a private mount namespace whose /tmp is a small tmpfs with part of
# it taken: "$0" is the program, the rest its arguments.  The program's folder
# and the work folder stay reachable under their own paths when they lie under
# /tmp: the old /tmp is held as the working folder while the tmpfs is mounted,
# and the top folder of each under it is bound back into the tmpfs (folders
# take no room there), named relative to the old /tmp and not made absolute by
# mount, which would name the new folder instead.  With PROBE set the program is not run: the script ends
# with status 0 when it could run it in its work folder.
SHORT_TMP = r"""set -e
work=$(pwd -P)
bin=$(cd "$(dirname "$0")" && pwd -P)
cd /tmp
mount -t tmpfs -o size="$SIZE"k tmpfs /tmp
for p in "$work" "$bin"; do
  case $p in
    /tmp/*)
      top=${p#/tmp/}; top=${top%%/*}
      if [ ! -e "/tmp/$top" ]; then mkdir "/tmp/$top"; mount --no-canonicalize --bind "./$top" "/tmp/$top"; fi;;
  esac
done
cd "$work"
head -c "$TAKEN"k /dev/zero > /tmp/taken
if [ -n "$PROBE" ]; then test -x "$0" && test -w .; exit; fi
exec "$0" "$@"
"""


def short_tmp(case, program):
    """The command prefix of a case's short_tmp file ("SIZE TAKEN" in KiB), []
    when it has none, None when no private /tmp can be made here (no root, no
    mount namespace).  A namespace in which `program` cannot be reached from the
    work folder is an error of the harness (RuntimeError)."""
    spec = case / "short_tmp"
    if not spec.exists():
        return []
    size, taken = (int(v) for v in spec.read_text().split())
    prefix = ["env", f"SIZE={size}", f"TAKEN={taken}", "unshare", "-m", "sh", "-c"]
    try:
        can = subprocess.run(prefix + ['mount -t tmpfs -o size="$SIZE"k tmpfs /tmp'],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        if can.returncode != 0:
            return None
        probe = subprocess.run(["env", "PROBE=1"] + prefix + [SHORT_TMP, str(program)],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if probe.returncode != 0:
        raise RuntimeError(f"{program} cannot be run in the private /tmp namespace:\n"
                           + probe.stdout.decode("utf-8", errors="replace"))
    return prefix + [SHORT_TMP]


def closed_descriptors(case):
    """The command prefix that starts the program with the standard descriptors
    listed in the case's `closed` file closed ([] without one)."""
    spec = case / "closed"
    if not spec.exists():
        return []
    fds = [int(v) for v in spec.read_text().split()]
    if any(fd not in (0, 1, 2) for fd in fds):
        raise ValueError(f"{spec}: only 0, 1 and 2 can be closed")
    return ["sh", "-c", 'exec "$0" "$@"' + "".join(f" {fd}>&-" for fd in fds)]


def run_script(script, work, env, failures, label, may_skip=False):
    """True when the script passed; None when it may skip and said SKIP (it
    needs what the machine lacks: a mount, a tracer)."""
    result = subprocess.run(["bash", str(script)], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
    if may_skip and result.returncode == SKIP:
        print(f"{label} skipped:\n" + result.stdout.decode("utf-8", errors="replace"))
        return None
    if result.returncode != 0:
        failures.append(f"{label} failed (status {result.returncode}):\n"
                        + result.stdout.decode("utf-8", errors="replace"))
    return result.returncode == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--case", required=True, type=Path)
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--update", action="store_true",
                    help="write the actual outputs into the case's expected/ folder")
    args = ap.parse_args()
    case, bindir, work = args.case.resolve(), args.bin.resolve(), args.work.resolve()

    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    if (case / "setup").is_dir():
        shutil.copytree(case / "setup", work, dirs_exist_ok=True)
    try:
        bindir = clock.programs(bindir, work, before=1000)  # the build's, unless the clock is to walk
    except clock.Unavailable as e:
        print(f"SKIPPED: {e}")
        return SKIP

    env = dict(os.environ)
    env["PATH"] = f"{bindir}{os.pathsep}{env.get('PATH', '')}"
    env["CASE"] = str(case)
    env["E2E"] = str(Path(__file__).resolve().parent)  # the harness and its shared scripts
    env["LC_ALL"] = "C"
    env.pop("DISPLAY", None)
    argv = shlex.split((case / "cmd").read_text().strip())
    program = bindir / argv[0]
    try:
        wrap = short_tmp(case, program)
    except RuntimeError as e:
        print(f"FAILED: {case.name}\n{e}")
        return 1
    if wrap is None:
        print("SKIPPED: no private /tmp could be made (needs root and a mount namespace)")
        return SKIP
    xvfb = None
    if (case / "needs_x").exists():
        xvfb, display = start_xvfb(work)
        if xvfb is None:
            print("SKIPPED: no X server could be started")
            return SKIP
        env["DISPLAY"] = display

    failures = []
    skipped = False
    try:
        if (case / "prepare").exists() and not run_script(case / "prepare", work, env, failures, "prepare"):
            print("\n".join(failures))
            return 1

        clock.restart(bindir)
        stdin_path = case / "stdin"
        stdin = open(stdin_path, "rb") if stdin_path.exists() else subprocess.DEVNULL
        try:
            result = subprocess.run(closed_descriptors(case) + wrap + [str(program)] + argv[1:], cwd=work, env=env, stdin=stdin,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            print(f"FAILED: {argv[0]} did not end within {TIMEOUT} s")
            return 1
        finally:
            if stdin is not subprocess.DEVNULL:
                stdin.close()
        stdout = result.stdout.decode("utf-8", errors="replace")
        stderr = result.stderr.decode("utf-8", errors="replace")
        (work / "_stdout").write_text(stdout)
        (work / "_stderr").write_text(stderr)

        masks = default_masks()
        if (case / "mask").exists():
            masks += [(line, "<MASKED>") for line in (case / "mask").read_text().splitlines() if line.strip()]

        expected = case / "expected"
        if args.update:
            return update(expected, work, bindir, result.returncode, stdout, stderr, masks)

        status_file = expected / "status"
        want_status = int(status_file.read_text().strip()) if status_file.exists() else 0
        if result.returncode != want_status:
            failures.append(f"exit status {result.returncode}, expected {want_status}\nstderr:\n{stderr}")
        if (expected / "stdout").exists():
            compare("stdout", apply_masks(read_text(expected / "stdout"), masks),
                    apply_masks(stdout, masks), failures)
        if (expected / "stderr").exists():
            compare("stderr", apply_masks(read_text(expected / "stderr"), masks),
                    apply_masks(stderr, masks), failures)
        files = expected / "files"
        if files.is_dir():
            for want in sorted(p for p in files.rglob("*") if p.is_file()):
                rel = want.relative_to(files)
                if want.suffix == ".fitsdump":
                    target = work / rel.with_suffix("")
                    if not target.exists():
                        failures.append(f"{rel.with_suffix('')} was not written")
                        continue
                    dump = subprocess.run([str(bindir / "fitsdump"), str(target)], stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT)
                    actual = dump.stdout.decode("utf-8", errors="replace")
                else:
                    target = work / rel
                    if not target.exists():
                        failures.append(f"{rel} was not written")
                        continue
                    actual = read_text(target)
                compare(str(rel), apply_masks(read_text(want), masks), apply_masks(actual, masks), failures)
        if (expected / "absent").exists():
            for name in (expected / "absent").read_text().split():
                if (work / name).exists():
                    failures.append(f"{name} exists, but must not")
        if (expected / "unchanged").exists():
            for name in (expected / "unchanged").read_text().split():
                if not (work / name).exists() or (work / name).read_bytes() != (case / "setup" / name).read_bytes():
                    failures.append(f"{name} was changed or removed")
        if (case / "check").exists():
            skipped = run_script(case / "check", work, env, failures, "check", may_skip=True) is None
    finally:
        stop_xvfb(xvfb)
        clock.tidy(bindir)

    if failures:
        print(f"FAILED: {case.name}\n" + "\n".join(failures))
        print(f"(work folder: {work})")
        return 1
    if skipped:
        print(f"SKIPPED: {case.name}")
        return SKIP
    print(f"passed: {case.name}")
    return 0


def update(expected, work, bindir, status, stdout, stderr, masks):
    expected.mkdir(exist_ok=True)
    (expected / "stdout").write_text(apply_masks(stdout, masks))
    if stderr or (expected / "stderr").exists():
        (expected / "stderr").write_text(apply_masks(stderr, masks))
    if status != 0 or (expected / "status").exists():
        (expected / "status").write_text(f"{status}\n")
    files = expected / "files"
    if files.is_dir():
        for want in sorted(p for p in files.rglob("*") if p.is_file()):
            rel = want.relative_to(files)
            if want.suffix == ".fitsdump":
                dump = subprocess.run([str(bindir / "fitsdump"), str(work / rel.with_suffix(""))],
                                      stdout=subprocess.PIPE)
                want.write_text(apply_masks(dump.stdout.decode(), masks))
            elif (work / rel).exists():
                want.write_text(apply_masks(read_text(work / rel), masks))
    print(f"updated: {expected}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
