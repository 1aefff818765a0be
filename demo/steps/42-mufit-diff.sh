#!/usr/bin/env bash
# mufit, difference mode: the sample galaxy's R-band profile file as the
# reference, the same galaxy in B and its bulge alone from the small profile
# library as victims; hardcopies of the surface-brightness and ellipticity
# differences as PostScript, and PNG copies for a look when ghostscript is
# installed.
# Environment: BIN (programs), DATA (sample data), OUT (results).
set -euo pipefail
out="$OUT/mufit"
mkdir -p "$out"
cp "$DATA/galaxy.pr" "$DATA/sample.pub" "$out/"
cd "$out"

# Answers: MODE 1, no shift, three original profiles: the profile file, then
# from the library the galaxy in B and the bulge alone, log R from R for all;
# the screen is the null device (asked at every plot).  Against log R of the
# major axis (kind 2): R - B is the flat colour -0.8, total - bulge falls as
# the disk takes over; the bulge curve as a dashed line; the mean R - B
# between log R 0 and 1.5 (1" to 32", command e); hardcopy 1.  Then the ellipticity
# differences (kind 12); hardcopy 2; "a" ends the run.
answers() {
    printf '%s\n' 1 n 3 galaxy '' sample.pub SAMPLE y '' sample.pub BULGE y '' /NULL \
        k 2 /NULL \
        . 2 -2 \
        e 2 '0 1.5' \
        h difference-logr.ps /NULL \
        k 12 /NULL \
        h difference-ellipticity.ps /NULL \
        a
}
answers | "$BIN/mufit" xx mufit.ps > mufit-difference.log
grep '<DIFF>' mufit-difference.log

bash "$DEMO/png.sh" mufit difference-logr.ps difference-ellipticity.ps
