#!/usr/bin/env bash
# ringsum: aperture photometry of six stars and the galaxy of the sample image
# in batch mode, over the circles of galaxy.reg.  The margin factor argument
# "-" is not a number, so ringsum asks for it: the answer comes on standard
# input.  The aperture table is left in $OUT/ringsum/galaxy.fits.ap.
set -euo pipefail
dir="$OUT/ringsum"
mkdir -p "$dir"
cd "$dir"
# The table is named after the image: measure a copy here, from a clean start.
rm -f galaxy.fits galaxy.fits.ap galaxy.reg
cp "$DATA/galaxy.fits" "$DATA/galaxy.reg" .
"$BIN/ringsum" galaxy.fits yes - no batch galaxy.reg <<< '1.5'
echo "ringsum aperture table: $dir/galaxy.fits.ap"
