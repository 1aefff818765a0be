# Small profile fixtures, written in the work folder with mkprlib's records:
#   small.pr   SMALL TEST GALAXY, band R: 4 points, R 1 2 4 8
#   small.pub  NGC3115 (B, 3 points), M31 (V, E-W values with r(E-W), log R
#              -3.2 in its first record), NGC3115 again (V, 2 points)
set -e
rm -f fixtures.sha1
rec() { mkprlib rec "$@"; }
heads() { printf '%s\n' "  headings: R logR mu R4" "  Rm logRm R4m" "  ell PA" "  ----"; }
{
    echo "profile file of a small test galaxy"
    echo "   SMALL TEST GALAXY                        R"
    heads
    rec 1 0 18.5 1 0.8 -0.097 0.946 0.1 10
    rec 2 0.301 19.25 1.189 1.6 0.204 1.125 0.2 100
    rec 4 0.602 20.5 1.414 3.2 0.505 1.337 0.3 170
    rec 8 0.903 22 1.682 6.4 0.806 1.591 0.4 95
} > small.pr
{
    echo "library entry 1                             ccd B"
    echo "   NGC3115   first entry                    B"
    heads
    rec 1.5 0.176 17.25 1.107 1.2 0.079 1.047 0.15 40
    rec 3 0.477 18.75 1.316 2.4 0.380 1.245 0.25 42
    rec 6 0.778 20.25 1.565 4.8 0.681 1.480 0.35 44
    echo
    echo "library entry 2                             ccd V with E-W r(E-W)"
    echo "   M31       E-W entry                      V"
    heads
    rec 0.5 -3.2 16.5 0.841 0.4 -3.5 0.795 0.05 120 0.7
    rec 5 0.699 19.5 1.495 4 0.602 1.414 0.15 125 6.5
    rec 10 1 21 1.778 8 0.903 1.682 0.25 130 13
    echo
    echo "library entry 3                             ccd V"
    echo "   NGC3115   second entry                   V"
    heads
    rec 2 0.301 18 1.189 1.6 0.204 1.125 0.2 50
    rec 5 0.699 20 1.495 4 0.602 1.414 0.3 52
    echo
} > small.pub
# Checksums of every fixture, for _fixtures/unchanged.sh after the run.
sha1sum *.pr *.pub > fixtures.sha1
