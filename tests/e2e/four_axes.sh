#!/usr/bin/env bash
# Images of four axes, 40 x 30 x 2 x 2 pixels, for the cases on tile-compressed
# input of more than three axes, written into the current folder (fitsmake,
# fpack and funpack on PATH); the pixel values are the same at every run.
#   n4.fits        16-bit integers about 1000 to 1150 (plane by plane), BLANK
#                  -32768 at pixels (6,6) and (21,13) of the first plane and
#                  (10,10) of the fourth
#   r4.fits        32-bit reals of noise about 100 to 130, NaN at (6,6), (21,13)
#                  and (22,13) of the first plane and (8,9) of the third
# and each tile-compressed by fpack in extension 1, with funpack's restored
# image (no checksums) beside the real ones, NAME_un.fits:
#   n4.fits.fz     RICE_1 (-r), tiles of one row
#   n4g.fits.fz    GZIP_1 (-g), tiles of one row
#   n4h.fits.fz    HCOMPRESS_1 (-h), lossless, tiles of one plane
#   n4t.fits.fz    RICE_1 in tiles of two planes (-r -t 40,30,2)
#   r4.fits.fz     quantized, RICE_1 (fpack's default for reals), tiles of one row
#   r4l.fits.fz    lossless, GZIP_1 of the pixels as they are (-g -q 0)
#   r4g.fits.fz    quantized, GZIP_1 (-g)
#   r4w.fits.fz    quantized, RICE_1, the whole image one tile (-w)
#   r4t.fits.fz    quantized, RICE_1 in tiles of two planes (-t 40,30,2)
set -e
/usr/bin/python3 - <<'PY'
import random
rng = random.Random(4)
undefined = {"n": {(0, 6, 6), (0, 21, 13), (3, 10, 10)},
             "r": {(0, 6, 6), (0, 21, 13), (0, 22, 13), (2, 8, 9)}}
for kind in "nr":
    with open(kind + "4.txt", "w") as out:
        for p in range(4):
            for y in range(1, 31):
                row = []
                for x in range(1, 41):
                    if kind == "n":
                        v = "-32768" if (p, x, y) in undefined["n"] else str(int(rng.gauss(1000 + 50 * p, 30)))
                    else:
                        v = "nan" if (p, x, y) in undefined["r"] else f"{rng.gauss(100 + 10 * p, 5):.4f}"
                    row.append(v)
                out.write(" ".join(row) + "\n")
PY
keys=(--key CDELT1=-1.1111111E-04 --key EXPTIME=600.0)
fitsmake n4.fits 40 30 --planes 2 --fourth 2 --bitpix 16 --pixels n4.txt --key BLANK=-32768 "${keys[@]}"
fitsmake r4.fits 40 30 --planes 2 --fourth 2 --pixels r4.txt "${keys[@]}"
while read -r name from options; do
  [ "$name" = "$from" ] || cp "$from.fits" "$name.fits"
  # shellcheck disable=SC2086
  fpack $options "$name.fits"
  [ "$from" = n4 ] || funpack -C -O "${name}_un.fits" "$name.fits.fz"
done <<'VARIANTS'
n4 n4 -r
n4g n4 -g
n4h n4 -h
n4t n4 -r -t 40,30,2
r4 r4
r4l r4 -g -q 0
r4g r4 -g
r4w r4 -w
r4t r4 -t 40,30,2
VARIANTS
