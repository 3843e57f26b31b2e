#!/usr/bin/env bash
# Builds and runs every benchmark (or those named: scripts/bench.sh hash).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build}"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD" -j "$JOBS"
for b in "$BUILD"/bench/bench_*; do
  n="$(basename "$b")"; n="${n#bench_}"
  if [ $# -gt 0 ] && [[ ! " $* " == *" $n "* ]]; then continue; fi
  echo "== $n"
  "$b" --benchmark_min_time=0.2
done
