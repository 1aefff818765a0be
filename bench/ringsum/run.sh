#!/usr/bin/env bash
# Benchmark of ringsum's batch mode: 200 objects (stars and galaxies, 20 to 40
# apertures each) on a generated 2048 x 2048 field with a tilted sky plane and
# noise.  Prints the time per object; where /usr/bin/python3 has photutils
# (Debian python3-photutils), measures the same apertures with photutils and
# prints the time ratio and the largest relative difference of the net counts.
# Times are CPU times on one core.  Then ringsum's batch mode with one circle
# on an 8192 x 8192 image (LARGE_N) against smooth reading, copying and
# writing the same image (largeimage.py; RINGSUM_BEFORE, another build's
# ringsum, is measured in the same rounds).  Then the same on a real image
# of COMPRESSED_N x COMPRESSED_N (default 8192) with noise, tile-compressed
# by fpack quantized, lossless and as one tile, against funpack decompressing
# the same file, with the bytes each reads from the file (compressed.py;
# RINGSUM_BEFORE too).
# Needs BIN, the build's bin folder.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${BIN:?set BIN to the bin folder of a build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

"$BIN/ringsum_benchfield" "$work" 2048 200
objects=$(grep -c '^circle' field.reg)
printf 'image\n' > empty.reg

# CPU seconds (user + system) of one batch run over a region file, best of
# three: on a machine busy with other work, CPU time varies less than the
# time on the clock.
run() {
  local best=""
  for _ in 1 2 3; do
    rm -f field.fits.ap
    local t
    t=$( { TIMEFORMAT='%3U %3S'; time "$BIN/ringsum" field.fits yes 1.5 no batch "$1" > /dev/null; } 2>&1 )
    best=$(awk -v t="$t" -v c="$best" 'BEGIN { split(t, a, " "); s = a[1] + a[2]; if (c == "" || s < c) print s; else print c }')
  done
  echo "$best"
}
empty=$(run empty.reg)
full=$(run field.reg)
apertures=$(grep -c 'Ok \|\*  \|Err' field.fits.ap || true)
awk -v f="$full" -v e="$empty" -v n="$objects" -v a="$apertures" 'BEGIN {
  printf "ringsum: %d objects, %d apertures; CPU time of the whole run %.3f s, of reading the image and starting %.3f s\n", n, a, f, e
  printf "ringsum: %.3f ms per object (measuring only), %.3f ms per object (whole run)\n", (f - e) / n * 1e3, f / n * 1e3 }'

echo "--- ringsum batch with one circle against smooth's read-copy-write of a large image"
/usr/bin/env python3 "$here/largeimage.py" "$BIN" "$work" "${LARGE_N:-8192}" "${LARGE_ROUNDS:-7}" ${RINGSUM_BEFORE:+"$RINGSUM_BEFORE"}

echo "--- ringsum batch with one circle on tile-compressed images against funpack"
/usr/bin/env python3 "$here/compressed.py" "$BIN" "$work" "${COMPRESSED_N:-8192}" "${COMPRESSED_ROUNDS:-5}" ${RINGSUM_BEFORE:+"$RINGSUM_BEFORE"}

echo "--- photutils on the same apertures"
if /usr/bin/python3 -c "import photutils, astropy" 2>/dev/null; then
  per_object=$(awk -v f="$full" -v e="$empty" -v n="$objects" 'BEGIN { printf "%.6f", (f - e) / n }')
  OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 \
    /usr/bin/python3 "$here/compare_photutils.py" field.fits field.fits.ap "$per_object"
else
  echo "photutils not found for /usr/bin/python3 (Debian package python3-photutils): comparison skipped"
fi
