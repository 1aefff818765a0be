# Profile fixtures of the difference mode, written in the work folder with
# mkprlib's records.  The values are chosen so that every difference can be
# worked out by hand (log R as stored, "1" at the log R questions):
#   ref.pr     REFERENCE GALAXY, band R; R 1 2 3 4 6 8 10 12,
#              mu = 18 + 3 log R, ellipticity 0.3, position angle 10
#   victim.pr  VICTIM GALAXY, band B; R 2 2.5 3.5 5 7 9,
#              mu = 19 + 2 log R, ellipticity 0.1 + 0.02 R, P.A. 170 + 2 R
#              (reference - victim: mu log R - 1, ellipticity 0.2 - 0.02 R,
#              P.A. -160 - 2 R, folded to 20 - 2 R; only R 2 .. 9 compared)
#   short.pr   SHORT VICTIM, band B; two points, R 3 and 6, mu 20 and 21
#   meanonly.pr  MEAN-ONLY VICTIM, band B: the victim's values as a mean
#              profile only (R 999 in the major-axis column)
#   lib.pub    THIRD (band V) at the reference's radii: mu = 18.5 + 3 log R,
#              ellipticity 0.25, P.A. -160 + 30 (R - 1) (differences 170,
#              140, 110, 80, 20, -40, -100, -160, folded -10, -40, -70, 80,
#              20, -40, 80, 20); SECOND (band V), the victim's radii and mu
#              + 0.5
set -e
rm -f fixtures.sha1
rec() { mkprlib rec "$@"; }
ptitle() { printf '   %-40s %s\n' "$1" "$2"; }
title() { printf '   %-10s%-30s %s\n' "$1" "$2" "$3"; }
heads() { printf '%s\n' "  headings: R logR mu R4" "  Rm logRm R4m" "  ell PA" "  ----"; }
{
    echo "profile file of the reference galaxy"
    ptitle "REFERENCE GALAXY" R
    heads
    rec 1 0 18 1 0.8 -0.097 0.946 0.3 10
    rec 2 0.301 18.903 1.189 1.6 0.204 1.125 0.3 10
    rec 3 0.477 19.431 1.316 2.4 0.380 1.245 0.3 10
    rec 4 0.602 19.806 1.414 3.2 0.505 1.337 0.3 10
    rec 6 0.778 20.334 1.565 4.8 0.681 1.480 0.3 10
    rec 8 0.903 20.709 1.682 6.4 0.806 1.591 0.3 10
    rec 10 1 21 1.778 8 0.903 1.682 0.3 10
    rec 12 1.079 21.237 1.861 9.6 0.982 1.760 0.3 10
} > ref.pr
{
    echo "profile file of a victim galaxy"
    ptitle "VICTIM GALAXY" B
    heads
    rec 2 0.301 19.602 1.189 1.6 0.204 1.125 0.14 174
    rec 2.5 0.398 19.796 1.257 2 0.301 1.189 0.15 175
    rec 3.5 0.544 20.088 1.368 2.8 0.447 1.294 0.17 177
    rec 5 0.699 20.398 1.495 4 0.602 1.414 0.2 180
    rec 7 0.845 20.690 1.627 5.6 0.748 1.538 0.24 184
    rec 9 0.954 20.908 1.732 7.2 0.857 1.638 0.28 188
} > victim.pr
{
    echo "profile file of a victim of two points"
    ptitle "SHORT VICTIM" B
    heads
    rec 3 0.477 20 1.316 2.4 0.380 1.245 0.2 20
    rec 6 0.778 21 1.565 4.8 0.681 1.480 0.4 40
} > short.pr
{
    echo "profile file of a victim with a mean profile only"
    ptitle "MEAN-ONLY VICTIM" B
    heads
    rec 999 0 19.602 0 2 0.301 1.189 0.14 174
    rec 999 0 19.796 0 2.5 0.398 1.257 0.15 175
    rec 999 0 20.088 0 3.5 0.544 1.368 0.17 177
    rec 999 0 20.398 0 5 0.699 1.495 0.2 180
    rec 999 0 20.690 0 7 0.845 1.627 0.24 184
    rec 999 0 20.908 0 9 0.954 1.732 0.28 188
} > meanonly.pr
{
    echo "library entry 1                             ccd V"
    title THIRD "victim at the reference radii" V
    heads
    rec 1 0 18.5 1 0.8 -0.097 0.946 0.25 -160
    rec 2 0.301 19.403 1.189 1.6 0.204 1.125 0.25 -130
    rec 3 0.477 19.931 1.316 2.4 0.380 1.245 0.25 -100
    rec 4 0.602 20.306 1.414 3.2 0.505 1.337 0.25 -70
    rec 6 0.778 20.834 1.565 4.8 0.681 1.480 0.25 -10
    rec 8 0.903 21.209 1.682 6.4 0.806 1.591 0.25 50
    rec 10 1 21.5 1.778 8 0.903 1.682 0.25 110
    rec 12 1.079 21.737 1.861 9.6 0.982 1.760 0.25 170
    echo
    echo "library entry 2                             ccd V"
    title SECOND "victim half a mag fainter" V
    heads
    rec 2 0.301 20.102 1.189 1.6 0.204 1.125 0.14 174
    rec 2.5 0.398 20.296 1.257 2 0.301 1.189 0.15 175
    rec 3.5 0.544 20.588 1.368 2.8 0.447 1.294 0.17 177
    rec 5 0.699 20.898 1.495 4 0.602 1.414 0.2 180
    rec 7 0.845 21.190 1.627 5.6 0.748 1.538 0.24 184
    rec 9 0.954 21.408 1.732 7.2 0.857 1.638 0.28 188
    echo
} > lib.pub
# Checksums of every fixture, for unchanged.sh after the run.
sha1sum *.pr *.pub > fixtures.sha1
