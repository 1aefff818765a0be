#!/usr/bin/env bash
# Variants of the sample image for the cases on undefined pixels and on
# tile-compressed input, written into the current folder (fitsmake on PATH):
#   b16.fits       16-bit integers (BSCALE 0.5, BZERO 8000) with BLANK -32768
#                  at pixels (50,100) and (60,200)
#   f32.fits       the same values as 32-bit reals, NaN at those two pixels
#   b16.fits.fz    b16.fits tile-compressed with RICE_1 (extension 1)
#   f32.fits.fz    the sample image itself tile-compressed with GZIP_1, lossless
set -e
galaxy="$(dirname "${BASH_SOURCE[0]}")/../../demo/data/galaxy.fits"
keys=(--key "OBJECT='SAMPLE GALAXY'" --key CDELT1=-1.1111111E-04 --key CDELT2=1.1111111E-04
      --key EXPTIME=600.0)
fitsmake b16.fits 256 256 --from "$galaxy" --bitpix 16 --scale 0.5 8000 --key BLANK=-32768 \
  "${keys[@]}" --set 50 100 nan --set 60 200 nan
fitsmake f32.fits 256 256 --from b16.fits "${keys[@]}" --set 50 100 nan --set 60 200 nan
fitsmake b16.fits.fz 256 256 --from b16.fits --bitpix 16 --scale 0.5 8000 --key BLANK=-32768 \
  "${keys[@]}" --set 50 100 nan --set 60 200 nan --compress rice
fitsmake f32.fits.fz 256 256 --from "$galaxy" "${keys[@]}" --compress gzip
