#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) on its seed corpus.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-30}"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_FUZZ=ON \
  -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
cmake --build "$BUILD" -j "$JOBS"
shopt -s nullglob
for f in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  n="$(basename "$f")"; n="${n#fuzz_}"
  seeds="$ROOT/fuzz/corpus/$n"
  work="$BUILD/corpus/$n"
  mkdir -p "$work"
  # Seeds made by the tools at build time live in the build tree.
  extra="$BUILD/fuzz/seeds/$n"
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  [ -d "$extra" ] && dirs+=("$extra")
  echo "== fuzz $n for ${SECONDS_EACH}s"
  "$f" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "${dirs[@]}" 2>&1 | tail -n 12
done
