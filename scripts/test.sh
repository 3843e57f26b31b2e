#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite.
# BUILD_DIR and extra cmake arguments (CMAKE_ARGS) select another tree.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build}"
# shellcheck disable=SC2086
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-}
cmake --build "$BUILD" -j "$JOBS"
echo "-- built ($(date +%T))"
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 300
