"""A private X server for the tests that open real windows.

    proc, display = start_xvfb(work)       # (None, None) when none can start
    ...
    stop_xvfb(proc)

and the probes of such tests: waits_on_stdin(pid), whether the program sits
waiting for its next answer, dark_share(png), how much of a screenshot is
drawn, and capture_window(...), a screenshot of a plot window once the program
waits for its next command.

The server's log goes to work/xvfb.log.  Tests that get (None, None) report
themselves skipped, never passed.
"""
import os
import select
import shutil
import subprocess
import time
from pathlib import Path


def start_xvfb(work, screen="1280x1024x24", options=()):
    """Starts Xvfb on a free display; returns (process, ":N") once it answers.
    `options` go to the server as they are (`-extension NAME` leaves an
    extension out).

    The server picks the display itself (-displayfd) and tells its number
    through a pipe, so that tests starting servers at the same time never
    share one display, and none takes another test's server for its own.
    -noreset keeps the server from resetting when its last client goes: a
    program that closes its window and opens a new one would otherwise find
    the server in the middle of its reset and fail to connect."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            return None, None
    for _ in range(3):
        r, w = os.pipe()
        with open(Path(work) / "xvfb.log", "ab") as log:
            proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset", *options],
                                    stdout=log, stderr=subprocess.STDOUT, pass_fds=(w,))
        os.close(w)
        number = b""
        deadline = time.monotonic() + 15
        with os.fdopen(r, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([pipe], [], [], 0.2)
                if ready:
                    chunk = pipe.read(16)
                    if not chunk:
                        break
                    number += chunk
        if not number.strip().isdigit():
            stop_xvfb(proc)
            continue
        display = f":{int(number)}"
        env = dict(os.environ, DISPLAY=display)
        for _ in range(100):
            if proc.poll() is not None:
                break
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if probe.returncode == 0 and proc.poll() is None:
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


def waits_on_stdin(pid):
    """True while the process sits in read() (x86_64 syscall 0), seen twice."""
    try:
        for _ in range(2):
            if not Path(f"/proc/{pid}/syscall").read_text().startswith("0 "):
                return False
            time.sleep(0.05)
        return True
    except OSError:
        return False


def dark_share(png):
    """Share of pixels darker than mid-grey in the image, through ImageMagick."""
    out = subprocess.run(["convert", str(png), "-colorspace", "Gray", "-threshold", "50%",
                          "-negate", "-format", "%[fx:mean]", "info:"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return float(out.stdout.strip() or "0")


def capture_window(prog, env, shot, least_dark, title="giza"):
    """Waits until the program shows its window and waits for an answer, then
    captures the window into `shot`.  Returns None, or what went wrong."""
    window = None
    deadline = time.time() + 30
    while time.time() < deadline and prog.poll() is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ids = found.stdout.split()
        if ids and waits_on_stdin(prog.pid):
            window = ids[-1]
            break
        time.sleep(0.1)
    if window is None:
        return "no plot window appeared while the program waited for a command"
    time.sleep(0.3)  # let the server finish drawing
    subprocess.run(["import", "-window", window, str(shot)], env=env, check=False)
    if not Path(shot).exists():
        return f"the screenshot {Path(shot).name} could not be taken"
    share = dark_share(shot)
    print(f"screenshot {shot}: {share:.4f} of the pixels dark")
    if not least_dark < share < 0.5:
        return f"{Path(shot).name} does not look like a plot ({share:.4f} dark)"
    return None
