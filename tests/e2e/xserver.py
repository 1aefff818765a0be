"""A private X server for the tests that open real windows.

    proc, display = start_xvfb(work)       # (None, None) when none can start
    ...
    stop_xvfb(proc)

The server's log goes to work/xvfb.log.  Tests that get (None, None) report
themselves skipped, never passed.
"""
import os
import shutil
import subprocess
import time
from pathlib import Path


def start_xvfb(work, screen="1280x1024x24"):
    """Starts Xvfb on a free display; returns (process, ":N") once it answers."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            return None, None
    base = 200 + os.getpid() % 400
    for number in range(base, base + 40):
        if Path(f"/tmp/.X11-unix/X{number}").exists() or Path(f"/tmp/.X{number}-lock").exists():
            continue
        display = f":{number}"
        with open(Path(work) / "xvfb.log", "wb") as log:
            proc = subprocess.Popen(["Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"],
                                    stdout=log, stderr=subprocess.STDOUT)
        env = dict(os.environ, DISPLAY=display)
        for _ in range(100):
            if proc.poll() is not None:
                break
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                return proc, display
            time.sleep(0.1)
        stop_xvfb(proc)
    return None, None


def stop_xvfb(proc):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
