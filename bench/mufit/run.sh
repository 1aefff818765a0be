#!/usr/bin/env bash
# Benchmark of mufit's bulge plus exponential disk fit with error estimation
# on a 500-point profile (synthetic, known parameters, noise 0.02 mag): the
# time of whole runs of the program (reading, decomposition, simultaneous fit,
# error contour of 92 directions, plots on the null device), and, where
# in process (mufit_benchfit, best of 20), the simultaneous fit alone and the
# error contour alone; where /usr/bin/python3 has scipy (Debian
# python3-scipy), scipy.optimize's least_squares fit of the same model to the
# same points from the same start, timed alone in process too, with both
# parameter sets side by side.  Needs BIN, the build's bin folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${BIN:?set BIN to the bin folder of a build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
PATH="$BIN:$PATH" python3 "$here/../../mufit/tests/e2e/_fit/profiles.py" big.pr

# MODE 3 (R of the mean profile), bulge range 0.4" to 3", disk range 5" to
# 45", no start parameters, the simultaneous fit, 400 independent points.
answers() { printf '%s\n' 3 big /NULL v k '0.4 3' '5 45' n y 400 /NULL q; }
best=""
for run in 1 2 3; do
  rm -f ChiEll.dat
  t0=$(date +%s.%N)
  answers | "$BIN/mufit" xx mufit.ps yes yes yes > mufit.log
  t1=$(date +%s.%N)
  t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  best=$(awk -v t="$t" -v b="$best" 'BEGIN { print (b == "" || t < b) ? t : b }')
done
echo "--- mufit, whole run (best of three): $best s"
grep -e "number of data points" -e "fitting error =" -e "limit chi-squared" -e "XC =" mufit.log | sed 's/^.*\(number of data points\)/    \1/'
echo "    ChiEll.dat: $(wc -l < ChiEll.dat) contour records"

echo "--- mufit in process: decomposition, then the fit and the contour alone (best of 20)"
"$BIN/mufit_benchfit" big.pr 0.4 3 5 45 400 20 > inprocess.txt
sed 's/^/    /' inprocess.txt

echo "--- scipy.optimize.least_squares on the same points"
if /usr/bin/python3 -c "import scipy.optimize" 2>/dev/null; then
  OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 \
    /usr/bin/python3 "$here/compare_scipy.py" big.pr mufit.log "$best" inprocess.txt
else
  echo "scipy not found for /usr/bin/python3 (Debian package python3-scipy): comparison skipped"
fi
