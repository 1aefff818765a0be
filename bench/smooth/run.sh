#!/usr/bin/env bash
# Benchmark of smooth on a synthetic 2048 x 2048 galaxy field: the time of
# each smoothing mode at its largest window, that of the median (mode 4), the
# Gaussian beam (mode 2) and the beam chosen by intensity (mode 1) on the field
# with NaN pixels (one pixel, rows, masked discs) as a ratio to the field
# without them, the median's cost per pixel on images of every width between
# two multiples of 8 (2048 to 2056 by 768, 8192 to 8200 by 3072), each as a
# ratio to the nearest multiple of 8, whole runs of each mode as a
# ratio to the I/O floor (iofloor: the same image read and written as a new
# image, header copied, pixels written once), the peak memory of whole runs of
# the program, and, where /usr/bin/python3 has scipy (Debian python3-scipy),
# the equivalent scipy.ndimage filters timed on the same image with their
# results compared.  Needs BIN, the build's bin folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${BIN:?set BIN to the bin folder of a build}"
n=2048
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "--- time per mode (one core, best of three)"
"$BIN/bench_smooth" "$work" "$n" | grep -v ' \.\.\.$' | grep -v '^$'

"$BIN/mkgalaxy" "$work/big.fits" "$n" 1
echo "--- whole runs of smooth on a $n x $n image against the I/O floor (one processor)"
# SMOOTH_BEFORE: another build's smooth, to be measured in the same rounds.
/usr/bin/env python3 "$here/wholerun.py" "$BIN" "$work/big.fits" "$work" "${ROUNDS:-15}" ${SMOOTH_BEFORE:+"$SMOOTH_BEFORE"}

echo "--- peak memory of whole runs of smooth on a $n x $n image"
"$BIN/fitsmake" "$work/tiny.fits" 1 1 --const 100
# Peak resident memory in KiB of one run of smooth with the given answers.
peak() {
  rm -f "$work/out.fits"
  if [ -x /usr/bin/time ]; then
    printf "$3" | /usr/bin/time -f %M -o "$work/rss" "$BIN/smooth" "$1" "$2" > /dev/null
    cat "$work/rss"
  else
    printf "$3" | python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$BIN/smooth" "$1" "$2"
  fi
}
base=$(peak "$work/tiny.fits" "$work/out" '2\n1\n')
awk -v b="$base" 'BEGIN { printf "fixed footprint of the program and its libraries (1 x 1 image): %.1f MiB\n", b / 1024 }'
for answers in '1\n8000\n' '2\n2.0\n' '3\n2\n4\n2.0\n' '4\n4 4\n'; do
  kib=$(peak "$work/big.fits" "$work/out" "$answers")
  awk -v k="$kib" -v b="$base" -v m="${answers%%\\*}" -v img=$((n * n * 4 / 1024)) 'BEGIN {
    printf "mode %s: peak %.1f MiB = %.2f x the image; less the fixed footprint %.1f MiB = %.2f x the image\n",
      m, k / 1024, k / img, (k - b) / 1024, (k - b) / img }'
done

echo "--- scipy.ndimage on the same image"
if /usr/bin/python3 -c "import scipy.ndimage" 2>/dev/null; then
  /usr/bin/python3 "$here/compare_scipy.py" "$work" "$n"
else
  echo "scipy not found for /usr/bin/python3 (Debian package python3-scipy): comparison skipped"
fi
