#!/usr/bin/env bash
# Runs each program's demonstration on the sample data shipped in demo/data,
# answers fed on standard input; results go under $BUILD/demo/.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${BUILD:-build}" && pwd)"
out="$build/demo"
mkdir -p "$out"
shopt -s nullglob
steps=("$here"/steps/*.sh)
if [ ${#steps[@]} -eq 0 ]; then
  echo "No program has a demonstration yet; the build is in $build."
  exit 0
fi
for step in "${steps[@]}"; do
  echo "=== $(basename "$step" .sh)"
  BIN="$build/bin" DATA="$here/data" OUT="$out" DEMO="$here" bash "$step"
done
echo "Demo results are in $out"
