#!/usr/bin/env bash
# Sets up the machine, builds the engine and runs its main job on the data
# the project ships: the demo set list, from the boot to its results. With
# no display the game plays itself (autoplay) and saves a PNG of the frame
# halfway through the first song (ENGINE_SONG_PNG, default
# $BUILD/song_frame.png); with one the keyboard plays in a window. Either way
# one line per song goes to stdout at the results, and the engine exits.
# Arguments, when given, go to the engine instead (e.g. --frames 600).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$ROOT/scripts/setup.sh"
BUILD="${BUILD_DIR:-$ROOT/build}"
configure_tree "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$JOBS" --target engine engine_data
DOCS="${ENGINE_DOCUMENTS_DIR:-$BUILD/documents}"
mkdir -p "$DOCS"
if [ $# -eq 0 ]; then
  # The concert on the demo set list; a generous frame cap in case the
  # results never come. The HUD's movie comes from the common UI archive
  # the bundle ships.
  set -- --until-results --frames 36000 \
    --set BootToFEM=0 --set GameTypeToActivate=0 --set BootSetlist=1 \
    --set "DefaultSetlist=Warm-up Set" --set DefaultP1Difficulty=1 \
    --set UseLocalQBLiveSWF=1
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    set -- --headless --set AutoplayGuitar=1 --song-frame "${ENGINE_SONG_PNG:-$BUILD/song_frame.png}" "$@"
  else
    # Guitar play, which reads the keyboard (and a guitar): with no guitar
    # connected the concert would play by touch and the keys do nothing.
    set -- --set HUDGuitarModeOverride=1 "$@"
  fi
fi
exec "$BUILD/app/engine" --bundle "$BUILD/bundle" --documents "$DOCS" "$@"
