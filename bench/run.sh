#!/usr/bin/env bash
# Runs every benchmark script bench/*/run.sh against the build in $BUILD.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${BUILD:-build}" && pwd)"
shopt -s nullglob
for script in "$here"/*/run.sh; do
  echo "=== $(basename "$(dirname "$script")")"
  BIN="$build/bin" bash "$script"
done
