#!/usr/bin/env bash
# mufit: the sample galaxy's profile file and the small profile library of
# the same model, plotted together; hardcopies of two plot kinds as
# PostScript, and PNG copies for a look when ghostscript is installed.
# Environment: BIN (programs), DATA (sample data), OUT (results).
set -euo pipefail
out="$OUT/mufit"
mkdir -p "$out"
cp "$DATA/galaxy.pr" "$DATA/sample.pub" "$out/"
cd "$out"

# Answers: MODE 0 with three profiles: the profile file, then from the
# library the galaxy in B and the bulge alone; the screen is the null device
# (asked at every plot).  Against log R of the mean profile (kind 5): the
# galaxy in B shifted by -0.8 mag onto the R-band profile, the bulge as a
# dashed line, a star of the sample image's seeing (sigma 0.6"); hardcopy 1.
# Then the ellipticity against R^(1/4) of the major axis (kind 13); hardcopy 2.
answers() {
    printf '%s\n' 0 3 galaxy sample.pub SAMPLE y sample.pub BULGE y /NULL \
        k 5 /NULL \
        z 2 -0.8 \
        . 3 -2 \
        '*' 0.6 /NULL \
        h profiles-logr.ps /NULL \
        k 13 /NULL \
        h profiles-ellipticity.ps /NULL \
        q
}
answers | "$BIN/mufit" xx mufit.ps > mufit.log

bash "$DEMO/png.sh" mufit profiles-logr.ps profiles-ellipticity.ps
