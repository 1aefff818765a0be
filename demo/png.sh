#!/usr/bin/env bash
# png.sh PROGRAM FILE.ps...: a PNG copy of each PostScript plot beside it
# (through ghostscript, when it is there), and one line per plot saying where
# the results are.  The demonstration steps call it after their hardcopies.
prog=$1
shift
for ps in "$@"; do
    if command -v gs > /dev/null; then
        gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r90 -sOutputFile="${ps%.ps}.png" "$ps"
        echo "$prog: $PWD/$ps and ${ps%.ps}.png"
    else
        echo "$prog: $PWD/$ps (no ghostscript: no PNG)"
    fi
done
