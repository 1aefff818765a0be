#!/usr/bin/env bash
# smooth: the sample galaxy smoothed in each of the four modes, the answers
# fed on standard input.  Results in $OUT/smooth.
set -euo pipefail
dir="$OUT/smooth"
mkdir -p "$dir"
cd "$dir"
# smooth never overwrites an image: start from a clean folder.
rm -f galaxy.fits galaxy_*.fits
cp "$DATA/galaxy.fits" galaxy.fits

echo "--- mode 1: beam chosen by intensity, threshold 8000 counts"
"$BIN/smooth" galaxy.fits galaxy_intensity <<< $'1\n8000'
echo "--- mode 2: Gaussian beam of sigma 1.5 pixels"
"$BIN/smooth" galaxy.fits galaxy_gauss <<< $'2\n1.5'
echo "--- mode 3: reduction smoothing with the default answers (factor 4, median box 1, sigma 0.5)"
"$BIN/smooth" galaxy.fits galaxy_reduced <<< $'3\n\n\n'
echo "--- mode 4: 5 x 5 median"
"$BIN/smooth" galaxy.fits galaxy_median <<< $'4\n2 2'
echo "smooth results: $(ls galaxy_*.fits | tr '\n' ' ')in $dir"
