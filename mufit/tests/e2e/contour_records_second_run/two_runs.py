"""Runs the fit of the case's stdin in a first mufit that then waits at the
command prompt, runs the same fit to its end in a second mufit, and lets the
first one end; checks what the second said and that both ended well."""
import subprocess
import sys
from pathlib import Path

answers = (Path(__file__).parent / "stdin").read_bytes()
argv = ["mufit", "xx", "mufit.ps", "yes", "yes", "yes"]
first = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
first.stdin.write(answers[: answers.rindex(b"q\n")])
first.stdin.flush()
seen = b""
while not (b"Remaj" in seen and seen.endswith(b"command: ")):
    c = first.stdout.read(1)
    if not c:
        sys.exit("the first run ended before its fit:\n" + seen.decode())
    seen += c
second = subprocess.run(argv, input=answers, stdout=subprocess.PIPE, timeout=120)
out, _ = first.communicate(b"q\n", timeout=120)
said = b" Another run is writing ChiEll.dat: this run writes no contour records\n"
if second.stdout.count(said) != 1:
    sys.exit("the second run did not say once that another run writes ChiEll.dat:\n" + second.stdout.decode())
if b"Remaj" not in second.stdout:
    sys.exit("the second run gave no fit result:\n" + second.stdout.decode())
if first.returncode != 0 or second.returncode != 0:
    sys.exit(f"status {first.returncode} and {second.returncode}")
if b"\0" in Path("ChiEll.dat").read_bytes():
    sys.exit("ChiEll.dat holds NUL bytes")
