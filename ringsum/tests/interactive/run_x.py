#!/usr/bin/env python3
"""The interactive mode of ringsum in a real X window.

Starts a private Xvfb server, learns where image pixels are drawn in the
window (ringsum_xmap, clicked at two known window pixels), then runs ringsum
on the test image, answers its questions on standard input and clicks with
xdotool: on the two stars, the right button on a third object, outside
the image on a fourth, and on the first star again for a fifth whose largest
diameter is far larger than the image.  Compares the console output and the aperture table
with expected/ and leaves a screenshot of the window in the work folder.

With --ending answer, eof or interrupt the session is cut short after two
measured objects: by an answer that is not a number at the object prompt,
by the end of its input there, or by SIGINT while the cursor is awaited for a third object (over an
older table that the run was allowed to replace).  The run must end as such
a run ends (status 1 with its message, or by the signal) and its aperture
table must hold the records measured, whole, 64 columns each.

With --ending window_killed, window_destroyed, server_terminated or
server_killed the display goes away while the cursor is awaited for a third
object (over an older table the run was allowed to replace): the window's
client is cut off (xdotool windowkill, as a window manager closes a window
whose client does not take the request), the window is destroyed with the
server still up (xdotool windowclose), or the X server ends by SIGTERM or by
SIGKILL.  The run must keep the two objects' records as an interrupt keeps
them, say so, name the lost display in its last line and end with status 1.
With window_destroyed_at_prompt the window is destroyed while the run waits
for the answer at the object prompt after the two objects: the run must end
so within a few seconds, without an answer.  With
server_killed_at_first_question the server is killed while the run waits for
its first answer: nothing is measured, and nothing may be left.

With --ending sync_after_quit or sync_after_answer the session ends after the
two objects by the answer 0 or by an answer that is not a number, with the
first sync of the run slowed (the preloaded libslowsync.so), and SIGTERM ends
the run while it syncs the table before giving it its name: the table must
stand as at the end by an answer, the line that says so printed once, the run
ended by the signal and no temporary file left.

With --disturbance the whole session runs while other X clients act on the
display as they may, which its watch of the window must pass by: the session
must run as without them, with nothing on standard error.
destroy_notify_sent: at the first question another client sends a
DestroyNotify about the session's window (SendEvent), which stays.
other_giza_window: another program of the graphics library opens its window,
titled as the session's, just before the session's window is created (the
preloaded libwindowhook.so runs it there), and that window is destroyed at the
first question.  windows_come_and_go: another client creates and destroys
windows just before the session's window is created.  no_resource_extension:
the X server has no X-Resource extension, so the window opens unwatched.

Exit status: 0 passed, 1 failed, 77 skipped (no X server could be started).
"""
import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tests" / "e2e"))
import clock  # noqa: E402
from signal_at_sync import Failed as NotInSync, preload, preloaded, wait_in_sync  # noqa: E402
from xserver import start_xvfb, stop_xvfb  # noqa: E402

SKIP = 77
HERE = Path(__file__).resolve().parent
NX, NY = 60, 50
# Image coordinates of the clicks: the two stars of the test image, and a
# point left of the image, inside the window.
STAR1 = (20.3, 25.6)
STAR2 = (42.4, 15.4)
OFF_IMAGE = (-8.0, 25.0)
TIMEOUT = 60
# The prompts of the interactive mode that the sessions wait for.
ASK_LEVELS = "Is display level OK? "
ASK_OBJECT = "New  position; Enter max AP (D(max)\"; 0 for quit) ===> "
LOCATE = "Locate cursor and press left button."


class Failed(Exception):
    pass




class Program:
    """A program under test with its standard output collected as it comes."""

    def __init__(self, argv, cwd, env):
        # The interrupt must reach the program even where this test was
        # started with SIGINT ignored (in the background).
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     preexec_fn=lambda: signal.signal(signal.SIGINT,
                                                                      signal.SIG_DFL))
        self.out = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = self.proc.stdout.read1(4096)
            if not chunk:
                return
            with self.lock:
                self.out += chunk

    def text(self):
        with self.lock:
            return self.out.decode("utf-8", errors="replace")

    def wait_for(self, what, count=1):
        """Until `what` has appeared `count` times in the output."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if self.text().count(what) >= count:
                return
            if self.proc.poll() is not None:
                time.sleep(0.2)
                if self.text().count(what) >= count:
                    return
                raise Failed(f"the program ended before printing {what!r} (x{count}):\n"
                             + self.text() + self.proc.stderr.read().decode())
            time.sleep(0.02)
        raise Failed(f"no {what!r} (x{count}) within {TIMEOUT} s:\n" + self.text())

    def answer(self, line):
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def waiting_for_x(self):
        """Blocked in the cursor read: polling for X events (syscall 7 on
        x86_64), seen twice 50 ms apart."""
        path = Path(f"/proc/{self.proc.pid}/syscall")
        if not path.exists():
            time.sleep(0.5)
            return
        deadline = time.time() + TIMEOUT
        seen = 0
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise Failed(f"the program ended (status {self.proc.returncode}) before it waited "
                             "for the cursor:\n" + self.proc.stderr.read().decode())
            fields = path.read_text().split()
            seen = seen + 1 if fields and fields[0] == "7" else 0
            if seen >= 2:
                return
            time.sleep(0.05)
        raise Failed("the program never waited for the cursor")


def xdo(env, *args):
    result = subprocess.run(["xdotool", *args], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=30)
    if result.returncode != 0:
        raise Failed("xdotool " + " ".join(args) + " failed: " + result.stderr.decode())
    return result.stdout.decode()


def find_window(env):
    out = xdo(env, "search", "--sync", "--onlyvisible", "--name", "^giza$")
    return out.split()[0]


def click(env, program, window, xy, button="1"):
    program.waiting_for_x()
    xdo(env, "mousemove", "--window", window, str(int(round(xy[0]))), str(int(round(xy[1]))))
    time.sleep(0.15)
    xdo(env, "click", button)


def press_key(env, program, window, xy, key):
    program.waiting_for_x()
    xdo(env, "mousemove", "--window", window, str(xy[0]), str(xy[1]))
    time.sleep(0.15)
    xdo(env, "key", key)
    time.sleep(0.3)


def calibrate(bindir, work, env, failures, nx=NX, ny=NY):
    """Window pixels of image coordinates of an nx by ny image, from two
    cursor presses on ringsum_xmap, which reads them with curs_in: a key
    that stores nothing, the middle button, the key d, and e to end."""
    program = Program([str(bindir / "ringsum_xmap"), str(nx), str(ny)], work, env)
    program.wait_for("(press \"e\" for end)")
    window = find_window(env)
    points = [(300, 300), (900, 700)]
    press_key(env, program, window, points[0], "a")
    click(env, program, window, points[0], button="2")
    program.wait_for(" Read cursor No. 1")
    press_key(env, program, window, points[1], "d")
    program.wait_for(" Read cursor No. 2")
    press_key(env, program, window, points[1], "e")
    program.proc.stdin.close()
    if program.proc.wait(timeout=TIMEOUT) != 0:
        raise Failed("ringsum_xmap failed: " + program.proc.stderr.read().decode())
    program.reader.join(timeout=5)
    lines = program.text().split("\n")
    head = lines.index("positions 2") if "positions 2" in lines else None
    if head is None:
        raise Failed("curs_in did not read two positions:\n" + program.text())
    compare("curs_in output", "\n Locate cursor and click Middle button\n (press \"e\" for end)\n"
            " Read cursor No. 1\n Read cursor No. 2\n", "\n".join(lines[:head]) + "\n", failures)
    (x1, y1), (x2, y2) = [tuple(float(v) for v in line.split()) for line in lines[head + 1:head + 3]]
    (px1, py1), (px2, py2) = points
    sx, sy = (px2 - px1) / (x2 - x1), (py2 - py1) / (y2 - y1)
    return lambda xy: (px1 + (xy[0] - x1) * sx, py1 + (xy[1] - y1) * sy)


def screenshot(env, window, png):
    if not shutil.which("xwd"):
        print("no screenshot: xwd (Debian x11-apps) is not installed")
        return
    dump = png.with_suffix(".xwd")
    subprocess.run(["xwd", "-id", window, "-silent", "-out", str(dump)], env=env, timeout=30,
                   check=True)
    if shutil.which("convert"):
        subprocess.run(["convert", str(dump), str(png)], timeout=60, check=True)
        dump.unlink()


def measure(program, env, window, n, diameter, xy, button="1"):
    """Object n: the answer `diameter` at its prompt, then a click at xy
    (window coordinates) with `button`."""
    program.wait_for(ASK_OBJECT, n)
    program.answer(diameter)
    program.wait_for(LOCATE, n)
    click(env, program, window, xy, button=button)


def two_stars(program, env, window, to_window):
    """Objects 1 and 2, the two stars: apertures 7 to 10 arcseconds on the
    bright one, 6 to 8 on the fainter one."""
    measure(program, env, window, 1, "10", to_window(STAR1))
    measure(program, env, window, 2, "8", to_window(STAR2))


def session(bindir, work, env, to_window, at_first_question=None):
    """The whole session; at_first_question(), when given, is called once the
    window is open and the first question asked."""
    program = Program([str(bindir / "ringsum"), "m51", "yes", "2.0", "yes"], work, env)
    # Display levels: a lower level not above 0 becomes 0.001; then a second
    # change, and an empty answer keeps them.
    program.wait_for(ASK_LEVELS, 1)
    if at_first_question is not None:
        at_first_question()
    program.answer("n")
    program.wait_for("z1,z2 = ", 1)
    program.answer("-5 100")
    program.wait_for(ASK_LEVELS, 2)
    program.answer("n")
    program.wait_for("z1,z2 = ", 2)
    program.answer("99,108")
    program.wait_for(ASK_LEVELS, 3)
    program.answer("")
    window = find_window(env)
    two_stars(program, env, window, to_window)
    # The two stars with their circles, for a person to look at.
    program.wait_for(ASK_OBJECT, 3)
    screenshot(env, window, work / "ringsum_window.png")
    # Object 3: the right button gives the object up.
    measure(program, env, window, 3, "6", to_window(STAR1), button="3")
    # Object 4: outside the image, nothing measured.
    measure(program, env, window, 4, "5", to_window(OFF_IMAGE))
    # Object 5: a diameter far larger than the image: its first aperture holds
    # the whole image and is its only one.
    measure(program, env, window, 5, "1e10", to_window(STAR1))
    program.wait_for(ASK_OBJECT, 6)
    program.answer("0")
    program.proc.stdin.close()
    status = program.proc.wait(timeout=TIMEOUT)
    program.reader.join(timeout=5)
    return status, program.text(), program.proc.stderr.read().decode()


# The endings in which the X display goes away, and what takes it away.
DISPLAY_LOST = ("window_killed", "window_destroyed", "server_terminated", "server_killed")


def take_display_away(env, server, window, ending):
    if ending == "window_killed":
        xdo(env, "windowkill", window)
    elif ending == "window_destroyed":
        xdo(env, "windowclose", window)
    elif ending == "server_terminated":
        server.send_signal(signal.SIGTERM)
    else:
        server.send_signal(signal.SIGKILL)


def session_at_first_question(bindir, work, env, server):
    """The X server killed while the run waits for its first answer."""
    program = Program([str(bindir / "ringsum"), "m51", "yes", "2.0", "yes"], work, env)
    program.wait_for(ASK_LEVELS, 1)
    server.send_signal(signal.SIGKILL)
    try:
        status = program.proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        program.proc.kill()
        raise Failed("the run went on after its X server was killed")
    program.reader.join(timeout=5)
    program.proc.stdin.close()
    return status, program.text(), program.proc.stderr.read().decode()


def session_cut_short(bindir, work, env, to_window, ending, server=None):
    """The two stars measured, then the session cut short: by the answer x or
    the end of input at the object prompt, or by SIGINT while the cursor is awaited for a third
    object, over an older table the run was allowed to replace; or ended by
    the answer 0 or x, and then by SIGTERM while the table is synced (the
    sync slowed)."""
    if ending == "interrupt" or ending in DISPLAY_LOST:
        (work / "m51.fits.ap").write_text("a table kept from an earlier run\n")
    note = work / "_synced"
    if ending.startswith("sync_after_"):
        env = preloaded(env, bindir, note)
    program = Program([str(bindir / "ringsum"), "m51", "yes", "2.0", "yes"], work, env)
    if ending == "interrupt" or ending in DISPLAY_LOST:
        program.wait_for("May I overwrite? (y/<n>) ")
        program.answer("y")
    program.wait_for(ASK_LEVELS, 1)
    window = find_window(env)
    program.answer("")
    two_stars(program, env, window, to_window)
    program.wait_for(ASK_OBJECT, 3)
    if ending == "window_destroyed_at_prompt":
        time.sleep(0.3)
        xdo(env, "windowclose", window)
    elif ending in ("answer", "sync_after_answer"):
        program.answer("x")
    elif ending == "sync_after_quit":
        program.answer("0")
    elif ending == "eof":
        program.proc.stdin.close()
    else:
        program.answer("6")
        program.wait_for(LOCATE, 3)
        program.waiting_for_x()
        if ending in DISPLAY_LOST:
            take_display_away(env, server, window, ending)
        else:
            program.proc.send_signal(signal.SIGINT)
    if ending.startswith("sync_after_"):
        try:
            wait_in_sync(program.proc, note, work / "m51.fits.ap")
        except NotInSync as e:
            raise Failed(str(e)) from e
        program.proc.send_signal(signal.SIGTERM)
    try:
        status = program.proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        program.proc.kill()
        raise Failed(f"the run went on after {ending.replace('_', ' ')}")
    program.reader.join(timeout=5)
    if not program.proc.stdin.closed:
        program.proc.stdin.close()
    return status, program.text(), program.proc.stderr.read().decode()


def check_session(work, status, out, err, failures):
    if status != 0:
        failures.append(f"exit status {status}\n{err}")
    compare("stdout", (HERE / "expected" / "stdout").read_text(), out, failures)
    table = work / "m51.fits.ap"
    compare("m51.fits.ap", (HERE / "expected" / "m51.fits.ap").read_text(),
            table.read_text() if table.exists() else "", failures)


def display_lost_line(env):
    return (f"ringsum: the X display {env['DISPLAY']} was lost "
            "(the window was closed or the X server ended)\n")


def no_temporary_file(work, failures):
    left = [p.name for p in work.iterdir() if p.name.endswith(".part")]
    if left:
        failures.append(f"temporary files left: {left}")


def check_at_first_question(work, env, status, out, err, failures):
    """Nothing measured: no table, no temporary file, the line and status 1."""
    if status != 1:
        failures.append(f"exit status {status}, not 1\n{err}")
    compare("stderr", display_lost_line(env), err, failures)
    want = (HERE / "expected" / "stdout").read_text()
    want = want[:want.index(ASK_LEVELS) + len(ASK_LEVELS)]
    compare("stdout", want, out, failures)
    if (work / "m51.fits.ap").exists():
        failures.append("a table was written with nothing measured")
    no_temporary_file(work, failures)


def check_cut_short(work, env, ending, status, out, err, failures):
    want_status = {"interrupt": -signal.SIGINT, "sync_after_quit": -signal.SIGTERM,
                   "sync_after_answer": -signal.SIGTERM}.get(ending, 1)
    if status != want_status:
        failures.append(f"exit status {status}, not {want_status}\n{err}")
    question = '"New  position; Enter max AP (D(max)\"; 0 for quit) ===>"'
    want_err = {"answer": f'ringsum: cannot read "x" as a number (answer to {question})\n',
                "eof": f"ringsum: end of input while waiting for an answer to {question}\n"
                }.get(ending, "")
    if ending in DISPLAY_LOST or ending == "window_destroyed_at_prompt":
        want_err = display_lost_line(env)
    compare("stderr", want_err, err, failures)
    expected = HERE / "expected" / ("kept_at_interrupt" if ending == "interrupt" or ending in DISPLAY_LOST
                                    else "kept_at_prompt")
    compare("stdout", (expected / "stdout").read_text(), out, failures)
    table = work / "m51.fits.ap"
    text = table.read_text() if table.exists() else ""
    compare("m51.fits.ap", (expected / "m51.fits.ap").read_text(), text, failures)
    for line in text.splitlines():
        if not line.startswith(" Obj") and len(line) != 64:
            failures.append(f"a record of {len(line)} columns: {line!r}")
    no_temporary_file(work, failures)


# The other X clients of --disturbance: what acts just before the session's
# window is created (a command of the tool xpeer, run by the preloaded
# libwindowhook.so), what acts at the first question, and the options of
# the X server.
DISTURBANCES = {
    "destroy_notify_sent": {"at_question": "destroy_notify"},
    "other_giza_window": {"before_window": ["giza-window", "_other_window"],
                          "at_question": "destroy_other"},
    "windows_come_and_go": {"before_window": ["churn", "40"]},
    "no_resource_extension": {"server": ["-extension", "X-Resource"]},
}


def disturbed_env(bindir, work, env, disturbance):
    """The session's environment: with the command run just before its window
    is created, its output in _hook.log and its exit status in _hook.status."""
    before = DISTURBANCES[disturbance].get("before_window")
    if before is None:
        return env
    command = " ".join(shlex.quote(a) for a in [str(bindir / "xpeer"), *before])
    log, status = shlex.quote(str(work / "_hook.log")), shlex.quote(str(work / "_hook.status"))
    env = preload(env, bindir, "libwindowhook.so")
    env["WINDOW_HOOK"] = f"{command} >{log} 2>&1 </dev/null; echo $? >{status}"
    return env


def disturb_at_question(bindir, work, env, disturbance, others):
    """What acts at the first question; the processes of other programs that
    it leaves running are added to `others`."""
    what = DISTURBANCES[disturbance].get("at_question")
    if what == "destroy_notify":
        window = find_window(env)
        sent = subprocess.run([str(bindir / "xpeer"), "destroy-notify", window], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        if sent.returncode != 0:
            raise Failed("xpeer destroy-notify failed: " + sent.stdout.decode())
    elif what == "destroy_other":
        pid, window = (work / "_other_window").read_text().split()
        others.append(int(pid))
        xdo(env, "windowclose", window)


def disturbed_session(bindir, work, env, to_window, disturbance):
    """The whole session with the other clients of the disturbance at work;
    the other programs left running are ended after it."""
    others = []
    try:
        return session(bindir, work, disturbed_env(bindir, work, env, disturbance), to_window,
                       lambda: disturb_at_question(bindir, work, env, disturbance, others))
    finally:
        for pid in others:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


def check_disturbed(work, disturbance, failures):
    """The command run before the window was created ran and succeeded."""
    if "before_window" not in DISTURBANCES[disturbance]:
        return
    status = work / "_hook.status"
    if not status.exists() or status.read_text().strip() != "0":
        log = work / "_hook.log"
        failures.append("the command run before the window was created did not succeed: "
                        + (log.read_text() if log.exists() else "(never ran)"))


# The position of the click outside the image is shown as measured, to the
# precision of a window pixel: masked.
MASKS = [(re.compile(r"(Obj=  4, C=\()[^)]*(\))"), r"\1<MASKED>\2")]


def compare(label, want, got, failures):
    for pattern, repl in MASKS:
        want, got = pattern.sub(repl, want), pattern.sub(repl, got)
    if want != got:
        import difflib
        diff = "".join(difflib.unified_diff(want.splitlines(True), got.splitlines(True),
                                            f"expected {label}", f"actual {label}"))
        failures.append(f"{label} differs:\n{diff}")


def fresh_work(bindir, work):
    """An empty work folder; the folder of the programs (the build's, unless
    the clock is to walk: tests/e2e/clock.py) and the environment of the runs:
    the C locale and those programs first on PATH."""
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    bindir = clock.programs(bindir, work)
    env = dict(os.environ, LC_ALL="C")
    env["PATH"] = f"{bindir}{os.pathsep}{env.get('PATH', '')}"
    return bindir, env


def with_x_server(work, env, sessions, passed="passed", server_options=()):
    """Runs sessions(failures, server) with a private X server on env's DISPLAY and
    reports the outcome; the exit status: 0 passed, 1 failed, SKIP when no X
    server could be started."""
    xvfb, display = start_xvfb(work, screen="1600x1600x24", options=server_options)
    if xvfb is None:
        print("SKIPPED: no X server could be started")
        return SKIP
    env["DISPLAY"] = display
    failures = []
    try:
        sessions(failures, xvfb)
    except (Failed, subprocess.SubprocessError) as e:
        failures.append(str(e))
    finally:
        stop_xvfb(xvfb)
    if failures:
        print("FAILED:\n" + "\n".join(failures))
        print(f"(work folder: {work})")
        return 1
    print(passed)
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, type=Path)
    ap.add_argument("--work", required=True, type=Path)
    ap.add_argument("--ending", choices=["normal", "answer", "eof", "interrupt", "sync_after_quit",
                                         "sync_after_answer", *DISPLAY_LOST, "window_destroyed_at_prompt",
                                         "server_killed_at_first_question"], default="normal")
    ap.add_argument("--disturbance", choices=sorted(DISTURBANCES))
    args = ap.parse_args()
    bindir, work = args.bin.resolve(), args.work.resolve()
    bindir, env = fresh_work(bindir, work)
    subprocess.run([sys.executable, str(HERE.parent / "e2e" / "make_image.py"), "m51.fits"],
                   cwd=work, env=env, check=True)

    def sessions(failures, server):
        if args.ending == "server_killed_at_first_question":
            status, out, err = session_at_first_question(bindir, work, env, server)
            check_at_first_question(work, env, status, out, err, failures)
            return
        to_window = calibrate(bindir, work, env, failures)
        if args.disturbance is not None:
            status, out, err = disturbed_session(bindir, work, env, to_window, args.disturbance)
        elif args.ending == "normal":
            status, out, err = session(bindir, work, env, to_window)
        else:
            status, out, err = session_cut_short(bindir, work, env, to_window, args.ending, server)
        (work / "_stdout").write_text(out)
        (work / "_stderr").write_text(err)
        if args.disturbance is not None:
            check_disturbed(work, args.disturbance, failures)
            check_session(work, status, out, err, failures)
            compare("stderr", "", err, failures)
        elif args.ending == "normal":
            check_session(work, status, out, err, failures)
        else:
            check_cut_short(work, env, args.ending, status, out, err, failures)

    server_options = DISTURBANCES.get(args.disturbance, {}).get("server", ())
    try:
        return with_x_server(work, env, sessions, f"passed; screenshot in {work / 'ringsum_window.png'}",
                             server_options)
    finally:
        clock.tidy(bindir)

if __name__ == "__main__":
    sys.exit(main())
