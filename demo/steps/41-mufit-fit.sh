#!/usr/bin/env bash
# mufit: model fits to the sample galaxy's profile file: the de Vaucouleurs
# law over the bulge-dominated inner part, and the bulge plus exponential disk
# with the simultaneous fit and the error estimation (error contour in
# ChiEll.dat, error ellipse, fit error labels); hardcopies as PostScript and
# PNG copies for a look when ghostscript is installed.
# Environment: BIN (programs), DATA (sample data), OUT (results).
set -euo pipefail
out="$OUT/mufit"
mkdir -p "$out"
cp "$DATA/galaxy.pr" "$out/"
cd "$out"

# MODE 2: the profile against R^(1/4) of the mean profile (kind 6); the law
# fitted for R^(1/4) from 0.8 to 1.3 (R 0.4" to 2.9"); the screen is the null
# device (asked at every plot); hardcopy.
printf '%s\n' 2 galaxy /NULL v v '0.8 1.3' /NULL h fit-law.ps /NULL q |
    "$BIN/mufit" xx mufit.ps > fit-law.log

# MODE 3 with the error estimation switch "yes": against R of the mean profile
# (kind 4); bulge range 0.4" to 3", disk range 5" to 40" (the profile ends at 30"), no start parameters,
# the simultaneous fit, 30 independent points of the 48 fitted; hardcopy.
printf '%s\n' 3 galaxy /NULL v k '0.4 3' '5 40' n y 30 /NULL h fit-bulge-disk.ps /NULL q |
    "$BIN/mufit" xx mufit.ps yes yes yes > fit-bulge-disk.log
mv ChiEll.dat fit-bulge-disk-ChiEll.dat

sed -n 's/^.*\(log (effective radius).*\)$/  law:        \1/p; s/^ *\(effective brightness  =.*\)$/  law:        \1/p' fit-law.log
grep -h -e "fitting error =" -e "XC =" fit-bulge-disk.log | sed 's/^/  bulge+disk: /'
bash "$DEMO/png.sh" mufit fit-law.ps fit-bulge-disk.ps
echo "mufit: contour records of the bulge plus disk fit in $out/fit-bulge-disk-ChiEll.dat"
