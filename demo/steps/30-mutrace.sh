#!/usr/bin/env bash
# mutrace: the sample profile table plotted into PostScript hardcopies, answers
# fed on standard input; PNG copies for a look when ghostscript is installed.
# Environment: BIN (programs), DATA (sample data), OUT (results).
set -euo pipefail
out="$OUT/mutrace"
mkdir -p "$out"
cp "$DATA/galaxy.prf" "$out/galaxy.prf"
cd "$out"

# Answers: the title is fine; the screen is the null device (at the start and
# again after the hardcopy); captions for the four profiles; the disk alone as
# a dashed line; a star of the sample image's seeing (sigma 1.5 pixels = 0.6");
# the hardcopy; quit.
answers() {
    printf '%s\n' y /NULL \
        c 1 'total, major axis' c 2 'total, minor axis' c 3 'bulge alone' c 4 'disk alone' \
        . 4 -2 \
        '*' 0.6 \
        h /NULL q
}

# Against log R, legend in the lower left.
answers | "$BIN/mutrace" galaxy xx profiles-logr.ps 2 yes yes 0.05 0.7 > mutrace-logr.log
# Against R^(1/4), where the bulge alone is a straight line.
answers | "$BIN/mutrace" galaxy xx profiles-r4.ps 3 yes yes 0.05 0.7 > mutrace-r4.log

bash "$DEMO/png.sh" mutrace profiles-logr.ps profiles-r4.ps
