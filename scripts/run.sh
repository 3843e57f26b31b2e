#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs its main job on the data
# the project ships. Extra arguments go to the engine (e.g. --frames 600).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build}"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$JOBS" --target engine
DOCS="${ENGINE_DOCUMENTS_DIR:-$BUILD/documents}"
mkdir -p "$DOCS"
if [ $# -eq 0 ]; then set -- --frames 300; fi
exec "$BUILD/app/engine" --bundle "$BUILD/bundle" --documents "$DOCS" "$@"
