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
# One fuzzer per core at a time; each one's report is printed whole, in
# order, once all have ended.
logs="$BUILD/fuzz-logs"
rm -rf "$logs"; mkdir -p "$logs"
run_one() {
  local f="$1" n seeds work extra
  n="$(basename "$f")"; n="${n#fuzz_}"
  seeds="$ROOT/fuzz/corpus/$n"
  work="$BUILD/corpus/$n"
  mkdir -p "$work"
  # Seeds made by the tools at build time live in the build tree.
  extra="$BUILD/fuzz/seeds/$n"
  local dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  [ -d "$extra" ] && dirs+=("$extra")
  if "$f" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "${dirs[@]}" \
      > "$logs/$n.log" 2>&1; then
    echo 0 > "$logs/$n.rc"
  else
    echo $? > "$logs/$n.rc"
  fi
}
targets=()
for f in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$f" ] && targets+=("$f")
done
running=0
for f in "${targets[@]}"; do
  run_one "$f" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait -n || true; running=$((running - 1)); fi
done
wait
failed=0
for f in "${targets[@]}"; do
  n="$(basename "$f")"; n="${n#fuzz_}"
  echo "== fuzz $n for ${SECONDS_EACH}s"
  rc="$(cat "$logs/$n.rc" 2>/dev/null || echo 1)"
  if [ "$rc" = 0 ]; then
    tail -n 12 "$logs/$n.log"
  else
    cat "$logs/$n.log"
    echo "== fuzz $n FAILED (status $rc)"
    failed=1
  fi
done
exit "$failed"
